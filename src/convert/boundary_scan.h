// The boundary scan: finds where every source file begins and ends and fills the file table.
#pragma once

#include "cli/console.h"
#include "convert/run_state.h"

namespace brevix {

// Reads the menus into the file table (with the database length behind the last file), checks
// that the first entry section begins where the first item points, then walks every range,
// adding the additional files that short entry lines lead to. Afterwards the file table and
// menu_file_count are final.
Error boundary_scan(RunState& st, Console& con);

}  // namespace brevix
