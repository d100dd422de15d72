// The brevix-html command: options, the database's path, the site's directory, the console
// report and the exit status.
#pragma once

#include <cstdio>
#include <string_view>

namespace brevix::html {

// Exit statuses: the site was written from a database read whole; the site was written but
// parts of the database could not be read; no site could be written.
inline constexpr int kSiteComplete = 0;
inline constexpr int kSiteFailed = 1;
inline constexpr int kSiteDamaged = 2;

// Runs the command with its arguments (argv[0] is the program); what it reports goes to out,
// failures and damage to err, each message headed by the program's name (brevix-export hands
// its -f html command line here, under its own name).
int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
        std::string_view program = "brevix-html");

}  // namespace brevix::html
