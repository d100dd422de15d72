// The brevix-export command: every reading edition of a guide from one program. It takes the
// command line, finds the database, and writes the format that -f names: the site (handed, whole
// command line and all, to the HTML edition), or one file of JSON, Markdown or plain text.
#pragma once

#include <cstdio>
#include <string_view>

namespace brevix::exporter {

// Exit statuses, as the site's: written from a database read whole; written, but parts of the
// database could not be read; nothing written.
inline constexpr int kWritten = 0;
inline constexpr int kFailed = 1;
inline constexpr int kDamaged = 2;

// An edition that runs a command line of its own, its messages headed by the program's name.
using EditionRun = int (*)(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                           std::string_view program);

// Runs the command with its arguments (argv[0] is the program); what it reports goes to out,
// failures and damage to err. `-f html` (the default) runs `html` with the same arguments.
int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, EditionRun html);

}  // namespace brevix::exporter
