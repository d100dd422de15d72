#include "convert/boundary_scan.h"

#include "convert/file_walk.h"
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
  RunState& st;
  Console& con;

  Error begin_file() { return Error::none; }
  int add_extra(std::int32_t t) {
    const int f = st.file_count();
    st.addr.insert(st.addr.end() - 1, t);  // the length moves up behind the new file
    con.print("    ... detected file %d\n", st.file_count());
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

Error boundary_scan(RunState& st, Console& con) {
  Reader& in = st.in;
  in.rewind();
  st.addr.clear();
  SkipSink skip;
  read_header(in, skip);

  TargetCollector targets{st.addr};
  st.section_type = in.get_cvt();
  while (st.section_type == kMenu) {
    st.section_type = read_menu(in, targets);
  }
  st.addr.push_back(in.length());
  if (in.read_error()) {
    return Error::read_failed;
  }
  if (in.i != st.addr[0]) {
    return Error::header_length;
  }
  con.print("    detected %3d original source files\n", st.file_count());
  con.print("    ... searching for additional files\n");
  st.menu_file_count = st.file_count();

  ScanPass pass{st, con};
  return unless_read_failed(in, walk_files(st, pass));
}

}  // namespace brevix
