// The run driver: banner, argument, opens, the three passes, the finish.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "cli/console.h"
#include "cli/database.h"
#include "convert/conversion.h"

namespace brevix {

// Converts one guide, found or not by the database rule, into `output_dir` (made when missing)
// or beside the database; what a run of this guide alone prints after its banner goes to `con`.
// With `salvage_damaged`, a guide whose conversion would end in an error report is salvaged.
Conversion convert_guide(const Database& db, const std::optional<std::string>& output_dir,
                         bool salvage_damaged, Console& con);

// Converts the database named by argv[1] in the working directory, or, given several databases
// or -r or -j, each of them (cli/collection.h). Console output goes to `console`. Returns the exit
// status: 0 after the success line (and for --help, --version), 1 after any failure, 2 after
// a salvage.
int run(int argc, const char* const* argv, std::FILE* console);

}  // namespace brevix
