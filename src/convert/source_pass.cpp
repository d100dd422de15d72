#include "convert/source_pass.h"

#include <string>
#include <vector>

#include "cli/interrupt.h"
#include "cli/paths.h"
#include "convert/long_entry.h"
#include "convert/short_lines.h"
#include "guide/file_walk.h"
#include "guide/naming.h"

namespace brevix {

namespace {

// The line an interrupt prints once the menu file and the first `sources` source files are
// complete under their names.
void note_finished(const std::string& menu_name, FileNames& names, int sources) {
  std::string line = "\ninterrupted: " + menu_name;
  if (sources == 1) {
    line += " and " + names(0);
  } else if (sources > 1) {
    line += " and " + names(0) + " to " + names(sources - 1);
  }
  line += sources == 0 ? " was written" : " were written";
  line += "; the other files are unchanged\n";
  interrupt::set_note(line);
}

class SourcePass {
 public:
  SourcePass(RunState& st, OutFile& out, OutFile& batch, Console& con)
      : st_(st),
        out_(out),
        batch_(batch),
        con_(con),
        files_(st.addr),
        names_(st.name_long, st.file_count()),
        next_extra_(st.menu_file_count) {}

  // Why the pass stopped the walk, when it did.
  Error stop() const { return stop_; }

  bool begin_file() {
    bool closed = false;
    {
      // The file takes its name and the line an interrupt prints names it, in one step.
      interrupt::Hold hold;
      closed = out_.close();
      note_finished(st_.name_long, names_, opened_count_);
    }
    if (!closed) {
      stop_ = Error::write_failed;
      return false;
    }
    const std::string& name = names_(opened_count_);
    if (!out_.reopen(st_.out_dir + name)) {
      con_.print("cannot write to '%s': %s\n", (st_.out_dir + name).c_str(),
                 reason(out_.error()).c_str());
      stop_ = Error::cannot_open;
      return false;
    }
    st_.opened_count = ++opened_count_;
    const std::int64_t length = st_.addr.back();
    const std::int64_t percent = length > 0 ? st_.addr[st_.cur_file - 1] * 100 / length : 0;
    print_progress(con_, percent,
                   st_.cur_file == st_.menu_file_count + 1 ? kAdditionalFiles : nullptr, name);
    return true;
  }

  int add_extra(std::int32_t /*start*/) {
    const int f = next_extra_++;
    batch_.write("ngc ");
    batch_.write(names_(f));
    batch_.write("\r\n");
    return f;
  }

  // A short entry's lines are kept in memory until they are merged with its long entries.
  void short_line(long m) { lines_.line(m); }
  void short_byte(int c) { lines_.byte(c); }
  void short_chars(std::span<const std::uint8_t> coded) { lines_.chars(coded); }
  void short_run(int n) { lines_.run(n); }

  void merge_line(std::size_t m, int line_class) {
    write_short_line(out_, lines_.text(m));
    if (line_class > kLineHere) {
      write_file_line(out_, names_(line_class - kExtraBase));
    }
  }

  int long_entry() { return write_long_entry(st_, files_, names_, opened_count_, out_, con_); }

  // Closes the last file: everything but the batch file is complete.
  bool close_last() {
    interrupt::Hold hold;
    const bool closed = out_.close();
    note_finished(st_.name_long, names_, opened_count_);
    return closed;
  }

 private:
  RunState& st_;
  OutFile& out_;
  OutFile& batch_;
  Console& con_;
  FileLookup files_;
  FileNames names_;
  int opened_count_ = 0;
  int next_extra_;
  Error stop_ = Error::none;
  ShortLines lines_;  // the current short entry's lines
};

}  // namespace

void print_progress(Console& con, std::int64_t percent, const char* heading,
                    const std::string& name) {
  con.print(" %2ld%% complete\n", static_cast<long>(percent));
  if (heading != nullptr) {
    con.print("\n    ***  %s  ***\n\n", heading);
  }
  con.print("    writing to file %8s ...", name.c_str());
}

Error source_pass(RunState& st, OutFile& out, OutFile& batch, Console& con) {
  SourcePass pass{st, out, batch, con};
  const WalkStop stop = walk_files(st, pass);
  const Error e =
      unless_read_failed(st.in, stop == WalkStop::by_pass ? pass.stop() : to_error(stop));
  if (e != Error::none) {
    return e;
  }
  // The last source file (or, with no file at all, the menu file) and the batch file.
  if (!pass.close_last() || !batch.flush()) {
    return Error::write_failed;
  }
  con.print("\n\nSUCCESSFUL - Created %d source files !\n", st.file_count());
  return Error::none;
}

}  // namespace brevix
