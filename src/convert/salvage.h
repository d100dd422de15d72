// The salvage: the sources of a damaged guide, as much of them as can be read, in files that the
// guide tools can build again (brevix --salvage).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/console.h"
#include "convert/conversion.h"
#include "input/reader.h"

namespace brevix {

// Exit status of a salvage that wrote sources of a damaged guide.
inline constexpr int kRecovered = 2;

// Whether a conversion of the database goes through without an error report: its boundary scan
// does. A salvage then is a conversion. The reader is left for the conversion to rewind.
bool converts_whole(Reader& in);

struct SalvageJob {
  std::string db_path;    // the database, as the database rule found it
  std::string name_long;  // the base name
  std::string out_dir;    // where the files go: "" or a directory prefix ending in a separator
  std::optional<std::string> output_dir;  // the directory asked for with -o, if any
  // Creates it; false, with the reason, when it cannot be created.
  std::function<bool(std::string& reason)> make_output_dir;
};

// Reads the damaged guide as far as it can be read and writes its sources: the menu file with
// the title, the credits and the menus whose items lead to written files, a source file for
// every file of which a section could be read (and one for the sections of no file), the batch
// file compiling them and linking the menu file. Prints the banner's followers: what was
// detected, a progress line per source file, the parts that could not be read and the closing
// line. Its status is kRecovered, or 1 when nothing could be read as a guide (then no file is
// written) or an output file could not be written; with the files that took their names and
// what was lost (or why it failed) in one line.
Conversion salvage(const SalvageJob& job, Console& con);

}  // namespace brevix
