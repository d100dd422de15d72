// The run driver: banner, argument, opens, the three passes, the finish.
#pragma once

#include <cstdio>

namespace brevix {

// Converts the database named by argv[1] in the working directory. Console output goes to
// `console`. Returns the exit status: 0 after the success line (and for --help, --version),
// 1 after any failure.
int run(int argc, const char* const* argv, std::FILE* console);

}  // namespace brevix
