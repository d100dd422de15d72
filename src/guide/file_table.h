// The file table: which section begins which source file. The boundary scan finds it by reading
// the menus (the original source files, in menu and item order) and then walking every range
// section by section (the additional files that short entry lines lead to, in the order they
// are met). The conversion's passes and every reading edition take their files from here.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "input/reader.h"

namespace brevix {

// Why the walk over the entry sections stopped. The numbers are those of the conversion's error
// report, which prints them; by_pass means that a pass's own step failed (a file it could not
// write, say) and the pass knows why.
enum class WalkStop : int {
  none = 0,
  header_length = 1,     // the menus do not end where the first file begins
  not_followed = 2,      // a line's long entry is due and another section stands there
  unknown_section = 3,   // a section of unknown type inside a file
  section_too_long = 4,  // a file's last section runs past the start of the next (or the end)
  no_eof = 5,            // bytes behind the last file
  lines_waiting = 6,     // a short entry's lines still wait for long entries when a file ends
  ends_too_soon = 8,     // the database ends before a file's range does
  read_failed = 9,       // reading the database failed (not merely ended)
  by_pass = -2,
};

// A failed read delivers nothing more, so whatever the walk concluded behind it rests on
// missing bytes: the read error is the outcome.
inline WalkStop unless_read_failed(const Reader& in, WalkStop s) {
  return in.read_error() && s != WalkStop::by_pass ? WalkStop::read_failed : s;
}

// What the walk over the entry sections keeps as it goes: the database, the file table, the
// range being walked and the type of the section most recently begun.
struct WalkState {
  explicit WalkState(Reader reader) : in(std::move(reader)) {}

  Reader in;
  // The offset of each source file's first section, first the original source files in menu
  // order, then the additional files in the order the boundary scan found them; the last entry
  // is the database length. File f spans addr[f] up to addr[f + 1].
  std::vector<std::int64_t> addr;
  int file_count() const { return static_cast<int>(addr.size()) - 1; }
  int menu_file_count = 0;

  int cur_file = 0;      // 1-based number of the range being walked
  int section_type = 0;  // decoded first byte of the section most recently begun
};

// What the boundary scan finds as it goes, for a program that tells its user.
class ScanObserver {
 public:
  virtual ~ScanObserver() = default;
  // The menus name `count` original source files and the walk for additional ones begins.
  virtual void originals(int /*count*/) {}
  // An additional file was found; the table now holds `file_count` files.
  virtual void additional(int /*file_count*/) {}
};

// The boundary scan: reads the menus into the file table (with the database length behind the
// last file), checks that the first entry section begins where the first item points, then
// walks every range, adding the additional files that short entry lines lead to. Afterwards
// the file table and menu_file_count are final. When it stops early, the table is kept as far
// as it got.
WalkStop scan_file_table(WalkState& st, ScanObserver& observer);

// Finds the file whose range holds an offset: the same answer as searching down from the last
// file while the offset lies below the file's start (so an offset at or beyond the last file's
// start belongs to the last file, and one below every start to none, -1), but in logarithmic
// time, also when the table does not ascend.
class FileLookup {
 public:
  explicit FileLookup(const std::vector<std::int64_t>& addr);
  int file_of(std::int64_t offset) const;

 private:
  // suffix_min_[f] is the lowest start among files f to the last. It never decreases, and the
  // highest f whose start is at most the offset is the highest f whose suffix minimum is.
  std::vector<std::int64_t> suffix_min_;
};

// The file table as a value: addr as above; the first menu_file_count files are the ones menu
// items open. When the scan stops on an inconsistency, the table is kept as far as it got and
// scan_error holds the stop's number (1 to 9, as the conversion's error report numbers it) with
// the byte at which it stopped.
struct FileTable {
  std::vector<std::int64_t> addr;
  int menu_file_count = 0;
  int scan_error = 0;
  std::int64_t error_byte = 0;

  int file_count() const { return static_cast<int>(addr.size()) - 1; }
  // The file whose range holds an offset, as FileLookup finds it.
  int file_of(std::int64_t offset) const;

 private:
  mutable std::shared_ptr<const FileLookup> lookup_;
  mutable std::size_t lookup_size_ = 0;
};

// Runs the boundary scan over a database, telling nobody, and keeps its table.
FileTable scan_file_table(Reader in);

}  // namespace brevix
