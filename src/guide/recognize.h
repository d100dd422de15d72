// Whether a file is a guide database at all. A reading program that is handed a README, a
// picture or an empty file should say so instead of showing whatever its bytes would mean.
#pragma once

#include <string>

#include "guide/file_table.h"
#include "guide/guide.h"

namespace brevix::guide {

// Why the database is no guide, for people ("it is 10 bytes long, shorter than the 378-byte
// header of a guide"); empty when it may be one. A database is none when it is shorter than its
// header, or when the boundary scan fails at the header check and no section can be read in
// the walk over its file ranges. A damaged guide is still a guide.
std::string why_not_a_guide(Guide& g, const FileTable& table);

}  // namespace brevix::guide
