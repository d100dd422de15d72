// Which file a reading program takes as the database, from the argument it was given.
#pragma once

#include <string>

namespace brevix {

// The database as given; when no such file exists and its name has no extension, the name with
// .ng, then with .NG.
std::string find_database(const std::string& given);

}  // namespace brevix
