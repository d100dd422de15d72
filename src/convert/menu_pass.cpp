#include "convert/menu_pass.h"

#include "guide/naming.h"
#include "input/sections.h"

namespace brevix {

namespace {

// Item lines put the object file reference behind a 40-column field (7 spaces and the prompt).
constexpr int kItemIndent = 7;
constexpr int kItemField = 40;

struct MenuWriter : SectionSink {
  const std::string& name_long;
  OutFile& out;
  OutFile& batch;
  const std::vector<bool>* keep = nullptr;  // the items written; all when null
  bool clean = false;        // CR and LF in the texts are written as spaces, so lines stay lines,
                             // and a credit line that would begin with "!" begins with a space
  int item = 0;              // running item number across all menus: item n opens file n
  int column = 0;            // bytes written on the current item line
  bool skip = false;         // the current item is left out
  bool credit_start = true;  // nothing of the current credit line is written yet

  MenuWriter(const std::string& name, OutFile& menu_file, OutFile& batch_file)
      : name_long(name), out(menu_file), batch(batch_file) {}

  void put(int c) { out.put(clean && (c == '\r' || c == '\n') ? ' ' : static_cast<char>(c)); }
  // Zero bytes in the header fields are left out wherever they stand.
  void title_byte(int c) {
    if (c != 0) {
      put(c);
    }
  }
  void title_end() { out.write("\r\n!credits:\r\n"); }
  void credit_byte(int c) {
    if (clean && credit_start && c == '!') {
      out.put(' ');  // a credit line is no directive
    }
    credit_start = credit_start && c == 0;
    title_byte(c);
  }
  void credit_line_end() {
    out.write("\r\n");
    credit_start = true;
  }

  void menu_title_begin() { out.write("\r\n!menu: "); }
  void menu_title_byte(int c) { put(c); }
  void menu_title_end() { out.write("\r\n"); }
  void prompt_begin() {
    skip = keep != nullptr && (static_cast<std::size_t>(item) >= keep->size() ||
                               !(*keep)[static_cast<std::size_t>(item)]);
    if (skip) {
      return;
    }
    out.spaces(kItemIndent);
    column = kItemIndent;
  }
  void prompt_byte(int c) {
    if (skip) {
      return;
    }
    put(c);
    ++column;
  }
  void prompt_end() {
    if (skip) {
      ++item;
      return;
    }
    if (column < kItemField) {
      out.spaces(kItemField - column);
    }
    const std::string name = make_fn(name_long, item);
    out.put(' ');
    out.write(name);
    out.write(".ngo");
    batch.write("ngc ");
    batch.write(name);
    batch.write("\r\n");
    ++item;
    out.write("\r\n");
  }
};

}  // namespace

void write_menu_file(Reader& in, const std::string& name_long, const std::vector<bool>& keep,
                     OutFile& menu_file, OutFile& batch) {
  in.rewind();
  MenuWriter writer{name_long, menu_file, batch};
  writer.keep = &keep;
  writer.clean = true;
  menu_file.write("!name: ");
  read_header(in, writer);
  int type = in.get_cvt();
  while (type == kMenu) {
    type = read_menu(in, writer);
  }
}

Error menu_pass(RunState& st, OutFile& menu_file, OutFile& batch, Console& con) {
  Reader& in = st.in;
  in.rewind();
  MenuWriter writer{st.name_long, menu_file, batch};
  menu_file.write("!name: ");
  read_header(in, writer);

  st.section_type = in.get_cvt();
  while (st.section_type == kMenu) {
    st.section_type = read_menu(in, writer);
  }
  if (in.read_error()) {
    return Error::read_failed;
  }
  if (in.i != st.addr[0]) {
    return Error::header_length;
  }
  con.print("\nBrevix detected %d + %d source files ...\n\n", st.menu_file_count,
            st.file_count() - st.menu_file_count);
  con.print("    writing batch & menu file...");
  return Error::none;
}

}  // namespace brevix
