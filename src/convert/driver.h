// The run driver: banner, argument, opens, the three passes, the finish.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "cli/console.h"
#include "cli/database.h"

namespace brevix {

// What became of the conversion of one guide.
struct Conversion {
  int status = 1;    // the exit status of a run with this guide alone
  long files = 0;    // files that took their names: the menu file, source files, the batch file
  std::string lost;  // the failure, as one line: a message or "ERROR n: ..."; empty after success
};

// Converts one guide, found or not by the database rule, into `output_dir` (made when missing)
// or beside the database; what a run of this guide alone prints after its banner goes to `con`.
Conversion convert_guide(const Database& db, const std::optional<std::string>& output_dir,
                         Console& con);

// Converts the database named by argv[1] in the working directory, or, given several databases
// or -r or -j, each of them (cli/collection.h). Console output goes to `console`. Returns the exit
// status: 0 after the success line (and for --help, --version), 1 after any failure.
int run(int argc, const char* const* argv, std::FILE* console);

}  // namespace brevix
