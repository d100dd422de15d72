// What the passes share for the whole run: the database, the file table and the section type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/reader.h"

namespace brevix {

// How a pass ends. The codes 1 to 9 are the error report's; cannot_open means that a message
// about a file that could not be opened or created has been printed already.
enum class Error : int {
  none = 0,
  header_length = 1,
  not_followed = 2,
  unknown_section = 3,
  section_too_long = 4,
  no_eof = 5,
  lines_waiting = 6,
  write_failed = 7,
  ends_too_soon = 8,
  read_failed = 9,
  cannot_open = -1,
};

// A failed read delivers nothing more, so whatever a pass concluded behind it rests on missing
// bytes: the read error is the outcome.
inline Error unless_read_failed(const Reader& in, Error e) {
  return in.read_error() && e != Error::cannot_open ? Error::read_failed : e;
}

struct RunState {
  explicit RunState(Reader reader, std::string base_name, std::string output_dir = {})
      : in(std::move(reader)), name_long(std::move(base_name)), out_dir(std::move(output_dir)) {}

  Reader in;
  std::string name_long;  // the base name, source file names start with its first 4 characters
  // Where the source files go: a directory prefix ending in a separator, or empty for the
  // working directory. File names inside the outputs and on the console never carry it.
  std::string out_dir;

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
