#include "guide/file_table.h"

#include <algorithm>

#include "guide/file_walk.h"
#include "input/sections.h"

namespace brevix {

namespace {

struct TargetCollector : SectionSink {
  std::vector<std::int64_t>& addr;
  explicit TargetCollector(std::vector<std::int64_t>& a) : addr(a) {}
  void item_target(std::int32_t t) { addr.push_back(t); }
};

// The scan's side of the walk: it records additional files and steps over everything else.
struct ScanPass {
  WalkState& st;
  ScanObserver& observer;

  bool begin_file() { return true; }
  int add_extra(std::int32_t t) {
    const int f = st.file_count();
    st.addr.insert(st.addr.end() - 1, t);  // the length moves up behind the new file
    observer.additional(st.file_count());
    return f;
  }
  void short_line(long) {}
  void short_byte(int) {}
  void short_chars(std::span<const std::uint8_t>) {}
  void short_run(int) {}
  void merge_line(std::size_t, int) {}
  int long_entry() {
    SkipSink skip;
    return read_long(st.in, skip);
  }
};

}  // namespace

WalkStop scan_file_table(WalkState& st, ScanObserver& observer) {
  Reader& in = st.in;
  in.rewind();
  st.addr.clear();
  if (in.length() < kHeaderBytes) {
    // Shorter than its header: the database ends before the scan can begin. The table holds
    // the length alone, and the position is the length.
    st.addr.push_back(in.length());
    st.cur_file = 0;
    in.i = in.length();
    return WalkStop::ends_too_soon;
  }
  SkipSink skip;
  read_header(in, skip);

  TargetCollector targets{st.addr};
  st.section_type = in.get_cvt();
  while (st.section_type == kMenu) {
    st.section_type = read_menu(in, targets);
  }
  st.addr.push_back(in.length());
  if (in.read_error()) {
    return WalkStop::read_failed;
  }
  if (in.i != st.addr[0]) {
    return WalkStop::header_length;
  }
  observer.originals(st.file_count());
  st.menu_file_count = st.file_count();

  ScanPass pass{st, observer};
  return unless_read_failed(in, walk_files(st, pass));
}

FileLookup::FileLookup(const std::vector<std::int64_t>& addr) {
  const std::size_t files = addr.empty() ? 0 : addr.size() - 1;
  suffix_min_.resize(files);
  for (std::size_t f = files; f-- > 0;) {
    suffix_min_[f] = f + 1 == files ? addr[f] : std::min(addr[f], suffix_min_[f + 1]);
  }
}

int FileLookup::file_of(std::int64_t offset) const {
  // The highest f whose suffix minimum is at most the offset, by halving without a branch on
  // the comparisons: see-also targets fall anywhere, so no branch predictor guesses them.
  if (suffix_min_.empty()) {
    return -1;
  }
  const std::int64_t* base = suffix_min_.data();
  std::size_t n = suffix_min_.size();
  while (n > 1) {
    const std::size_t half = n / 2;
    base = base[half] <= offset ? base + half : base;
    n -= half;
  }
  return static_cast<int>(base - suffix_min_.data()) - (*base <= offset ? 0 : 1);
}

int FileTable::file_of(std::int64_t offset) const {
  if (!lookup_ || lookup_size_ != addr.size()) {
    lookup_ = std::make_shared<FileLookup>(addr);
    lookup_size_ = addr.size();
  }
  return lookup_->file_of(offset);
}

FileTable scan_file_table(Reader in) {
  WalkState st{std::move(in)};
  ScanObserver nobody;
  const WalkStop stop = scan_file_table(st, nobody);
  FileTable t;
  t.addr = st.addr;
  // The scan counts the original files once the header check has passed; before it, every
  // file in the table is one that a menu item opens.
  t.menu_file_count = stop == WalkStop::header_length ? st.file_count() : st.menu_file_count;
  if (stop != WalkStop::none) {
    t.scan_error = static_cast<int>(stop);
    t.error_byte = st.in.i;
  }
  return t;
}

}  // namespace brevix
