// The long entry writer: a long entry section as source text, with its "!seealso:" line.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/console.h"
#include "cli/out_file.h"
#include "convert/run_state.h"
#include "guide/file_table.h"
#include "guide/naming.h"

namespace brevix {

// Reads one long entry whose type byte has been read and writes it to out: its text lines (an
// empty line as one space, space runs expanded) and, when it has a see-also block, one
// "!seealso:" line whose titles carry "<name>.ngo:" when their target lies in a file other than
// number opened_count - 1, the one being written. A target in no file prints a warning.
// Returns the next section's type byte.
int write_long_entry(RunState& st, const FileLookup& files, FileNames& names, int opened_count,
                     OutFile& out, Console& con);

}  // namespace brevix
