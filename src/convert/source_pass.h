// The source pass: one source file per range of the file table.
#pragma once

#include <cstdint>
#include <string>

#include "cli/console.h"
#include "cli/out_file.h"
#include "convert/run_state.h"

namespace brevix {

// Goes on reading where the menu pass stopped and writes every range of the file table as a
// source file: short entries as "!short:" lines, each followed by its long entry, a "!file:"
// line or nothing; long entries through the long entry writer. Adds the additional files'
// "ngc" lines to the batch file. `out` is the menu file on entry and is closed before the
// first source file is created; every output file is checked for write errors when it is
// closed, and the batch file is flushed and checked before the success line.
Error source_pass(RunState& st, OutFile& out, OutFile& batch, Console& con);

// The heading before the first additional file.
inline constexpr const char* kAdditionalFiles = "ADDITIONAL SOURCE FILES";

// A source file's progress line: it completes the open console line with the share of the
// database that lies before the file, puts a heading (when not null) before it, and leaves
// "writing to file <name> ..." open.
void print_progress(Console& con, std::int64_t percent, const char* heading,
                    const std::string& name);

}  // namespace brevix
