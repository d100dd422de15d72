// The long entry writer: a long entry section as source text, with its "!seealso:" line.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/console.h"
#include "convert/naming.h"
#include "convert/out_file.h"
#include "convert/run_state.h"

namespace brevix {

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

// Reads one long entry whose type byte has been read and writes it to out: its text lines (an
// empty line as one space, space runs expanded) and, when it has a see-also block, one
// "!seealso:" line whose titles carry "<name>.ngo:" when their target lies in a file other than
// number opened_count - 1, the one being written. A target in no file prints a warning.
// Returns the next section's type byte.
int write_long_entry(RunState& st, const FileLookup& files, FileNames& names, int opened_count,
                     OutFile& out, Console& con);

}  // namespace brevix
