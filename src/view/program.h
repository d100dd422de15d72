// The brevix-view command: options, the database, the terminal, and the loop that hands keys
// to the model and its screen to the terminal.
#pragma once

#include <cstdio>

namespace brevix::view {

// Exit statuses: the person quit; the viewer could not start (a bad command line, a database
// that cannot be read, no terminal).
inline constexpr int kQuit = 0;
inline constexpr int kFailed = 1;

// Runs the command with its arguments (argv[0] is the program); usage and version go to out,
// failures to err.
int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace brevix::view
