#include "convert/long_entry.h"

#include <algorithm>

#include "input/sections.h"

namespace brevix {

FileLookup::FileLookup(const std::vector<std::int64_t>& addr) {
  const std::size_t files = addr.empty() ? 0 : addr.size() - 1;
  suffix_min_.resize(files);
  for (std::size_t f = files; f-- > 0;) {
    suffix_min_[f] = f + 1 == files ? addr[f] : std::min(addr[f], suffix_min_[f + 1]);
  }
}

int FileLookup::file_of(std::int64_t offset) const {
  auto above = std::upper_bound(suffix_min_.begin(), suffix_min_.end(), offset);
  return static_cast<int>(above - suffix_min_.begin()) - 1;
}

namespace {

class LongEntrySink : public SectionSink {
 public:
  LongEntrySink(const FileLookup& files, FileNames& names, int opened_count, OutFile& out,
                Console& con)
      : files_(files), names_(names), opened_count_(opened_count), out_(out), con_(con) {}

  void long_byte(int c) {
    out_.put(static_cast<char>(c));
    line_empty_ = false;
  }
  const std::uint8_t* long_plain(const std::uint8_t* p, const std::uint8_t* last) {
    const std::uint8_t* end = out_.put_plain(p, last);
    line_empty_ = line_empty_ && end == p;
    return end;
  }
  void long_run(int n) {
    out_.spaces(n);
    line_empty_ = false;
  }
  void long_line_end() {
    if (line_empty_) {
      out_.put(' ');  // the guide compiler would drop a truly empty line
    }
    out_.write("\r\n");
    line_empty_ = true;
  }

  void seealso_begin(int count) {
    out_.write("!seealso: ");
    if (count == 0) {
      out_.write("\r\n");
    }
  }
  void seealso_target(std::int32_t t) { targets_.push_back(t); }
  void titles_begin() {
    title_ = 0;
    qualify();
    out_.put('"');
  }
  void title_char(int c) { out_.put(static_cast<char>(c)); }
  void title_next() {
    ++title_;
    out_.write("\" ");
    qualify();
    out_.put('"');
  }
  void titles_end() { out_.write("\"\r\n"); }

 private:
  // Names the object file of the current title's target when it is not the file being
  // written. A title beyond the see-also count has no target: it lies in no file.
  void qualify() {
    const int f = title_ < targets_.size() ? files_.file_of(targets_[title_]) : -1;
    if (f == -1) {
      con_.print(" WARNING - Database error ! ...");
    }
    if (f + 1 != opened_count_) {
      out_.write(names_(f));
      out_.write(".ngo:");
    }
  }

  const FileLookup& files_;
  FileNames& names_;
  const int opened_count_;
  OutFile& out_;
  Console& con_;
  bool line_empty_ = true;
  std::vector<std::int32_t> targets_;  // seealso_addr
  std::size_t title_ = 0;
};

}  // namespace

int write_long_entry(RunState& st, const FileLookup& files, FileNames& names, int opened_count,
                     OutFile& out, Console& con) {
  LongEntrySink sink{files, names, opened_count, out, con};
  return read_long(st.in, sink);
}

}  // namespace brevix
