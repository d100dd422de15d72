// What became of the conversion (or the salvage) of one guide.
#pragma once

#include <string>

namespace brevix {

struct Conversion {
  int status = 1;    // the exit status of a run with this guide alone
  long files = 0;    // files that took their names: the menu file, source files, the batch file
  std::string lost;  // the failure or the loss, as one line; empty after a whole conversion
};

}  // namespace brevix
