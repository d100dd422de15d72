// The menu pass: the menu file and the batch file's compile lines for the menu items.
#pragma once

#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/out_file.h"
#include "convert/run_state.h"

namespace brevix {

// Reads the header and the menus again from offset 0 and writes the menu file (name, credits,
// every menu with its items) and one "ngc" line per menu item. Repeats the header check, prints
// the detection summary and leaves the first entry section's type in section_type with i at
// its offset.
Error menu_pass(RunState& st, OutFile& menu_file, OutFile& batch, Console& con);

// The menu file as the menu pass writes it, from the header and the menus read from offset 0,
// with only the items that `keep` keeps (item n opens file n) and their "ngc" lines; CR and LF
// in the texts are written as spaces, and a credit line that would begin with "!" begins with a
// space.
void write_menu_file(Reader& in, const std::string& name_long, const std::vector<bool>& keep,
                     OutFile& menu_file, OutFile& batch);

}  // namespace brevix
