// What the passes share for the whole run: the database, the file table and the section type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/reader.h"

namespace brevix {

// How a pass ends. The codes 1 to 7 are the error report's; cannot_open means that a message
// about a file that could not be created has been printed already.
enum class Error : int {
  none = 0,
  header_length = 1,
  not_followed = 2,
  unknown_section = 3,
  section_too_long = 4,
  no_eof = 5,
  lines_waiting = 6,
  write_failed = 7,
  cannot_open = 8,
};

struct RunState {
  explicit RunState(Reader reader, std::string base_name)
      : in(std::move(reader)), name_long(std::move(base_name)) {}

  Reader in;
  std::string name_long;  // the base name, source file names start with its first 4 characters

  // The file table: the offset of each source file's first section, first the original source
  // files in menu order, then the additional files in the order the boundary scan found them;
  // the last entry is the database length. File f spans addr[f] up to addr[f + 1].
  std::vector<std::int64_t> addr;
  int file_count() const { return static_cast<int>(addr.size()) - 1; }
  int menu_file_count = 0;

  int cur_file = 0;      // 1-based number of the range being walked
  int section_type = 0;  // decoded first byte of the section most recently begun
};

}  // namespace brevix
