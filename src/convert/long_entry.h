// The long entry writer: a long entry section as source text, with its "!seealso:" line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/out_file.h"
#include "convert/run_state.h"
#include "guide/file_table.h"
#include "guide/naming.h"

namespace brevix {

// Which of a long entry's see-also titles are written, and the object file each one names.
class SeeAlsoNames {
 public:
  virtual ~SeeAlsoNames() = default;
  // The name of the object file that title k names ("" for the file being written), or nullptr
  // to leave the title out. `targets` are the entry's see-also targets; a title behind them has
  // none.
  virtual const std::string* name_of(std::size_t k, std::span<const std::int32_t> targets) = 0;
};

// The conversion's names: every title is written, with the file whose range holds its target;
// a target in no file prints a warning and names the file "???".
class RangeNames : public SeeAlsoNames {
 public:
  RangeNames(const FileLookup& files, FileNames& names, int opened_count, Console& con)
      : files_(files), names_(names), opened_count_(opened_count), con_(con) {}
  const std::string* name_of(std::size_t k, std::span<const std::int32_t> targets) override;

 private:
  const FileLookup& files_;
  FileNames& names_;
  const int opened_count_;
  Console& con_;
  const std::string none_;
};

// Reads one long entry whose type byte has been read and writes it to out: its text lines (an
// empty line as one space, space runs expanded) and, when it has a see-also block, one
// "!seealso:" line of the titles that `names` keeps, each with "<name>.ngo:" before it when it
// names another file; no line when it keeps none of a block's titles.
// `clean` is for text that may be damaged: every line then ends in a line end, a line that
// would begin with "!" (and be taken for a directive) begins with a space, and CR and LF inside
// lines are written as spaces, a double quote inside a title as a single quote.
// Returns the next section's type byte.
int write_long_entry(Reader& in, SeeAlsoNames& names, OutFile& out, bool clean = false);

// The same with the conversion's names: a title carries "<name>.ngo:" when its target lies in a
// file other than number opened_count - 1, the one being written.
int write_long_entry(RunState& st, const FileLookup& files, FileNames& names, int opened_count,
                     OutFile& out, Console& con);

}  // namespace brevix
