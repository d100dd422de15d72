// What the passes share for the whole run: the walk's state (the database, the file table, the
// section type), the base name and where the outputs go.
#pragma once

#include <string>

#include "guide/file_table.h"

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

// The report's code for where the walk stopped; a stop by the pass itself is the pass's to tell.
inline Error to_error(WalkStop s) {
  return static_cast<Error>(static_cast<int>(s));
}

// A failed read delivers nothing more, so whatever a pass concluded behind it rests on missing
// bytes: the read error is the outcome.
inline Error unless_read_failed(const Reader& in, Error e) {
  return in.read_error() && e != Error::cannot_open ? Error::read_failed : e;
}

struct RunState : WalkState {
  explicit RunState(Reader reader, std::string base_name, std::string output_dir = {})
      : WalkState(std::move(reader)),
        name_long(std::move(base_name)),
        out_dir(std::move(output_dir)) {}

  std::string name_long;  // the base name, source file names start with its first 4 characters
  // Where the source files go: a directory prefix ending in a separator, or empty for the
  // working directory. File names inside the outputs and on the console never carry it.
  std::string out_dir;
  int opened_count = 0;  // source files opened so far
};

}  // namespace brevix
