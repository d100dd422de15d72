// The reading API: a guide database as plain values, for any program that wants to read a guide
// rather than convert it. It prints nothing, uses no working directory and keeps no global state;
// every failure comes back as a value.
//
//   auto guide = brevix::guide::Guide::open("GUIDE.ng");   // or Guide::from_memory(bytes)
//   guide->title(), guide->credits(), guide->menus()       // the header and the menus
//   guide->read_at(offset)                                 // one section, read at its offset
//   guide->first_entry(), then read_at(section.end) ...    // the sections in file order
//   guide->file_table()                                    // which section begins which file
//   guide->skim_at(offset)                                 // a section's extent and targets only
//   guide->visit_long_at(offset, visitor, seealso)         // a long entry's text as it is read
//
// Everything is read through the same section readings as the conversion (input/sections.h),
// so a section means here exactly what it means to the conversion.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "guide/file_table.h"
#include "input/layout.h"
#include "input/reader.h"
#include "input/sections.h"

namespace brevix::guide {

// Texts are the database's own bytes (code page 437), without their NULs.
using Text = std::string;

struct MenuItem {
  Text prompt;
  std::int32_t target = -1;  // offset of the section the item opens; negative: none
};

struct Menu {
  Text title;
  std::vector<MenuItem> items;
};

// One line of a short entry: its text with space runs expanded (columns kept), and the target
// of its line item; a line without a line item of its own, or with a negative target, has none.
struct ShortLine {
  Text text;
  std::optional<std::int32_t> target;
};

struct ShortEntry {
  std::vector<ShortLine> lines;
};

struct SeeAlso {
  Text title;
  std::optional<std::int32_t> target;  // none when negative or when the title has no target
};

// A long entry: its lines with space runs expanded and empty lines kept (a NUL ends every line,
// the last one included; text behind the last NUL is a last line of its own), and its see-also
// titles when it has a see-also block.
struct LongEntry {
  std::vector<Text> lines;
  bool has_seealso = false;
  std::vector<SeeAlso> seealso;
};

// Why an offset holds no readable section.
enum class Fault {
  none,
  outside,        // the offset lies in the header or at or beyond the end of the database
  menu,           // a menu section stands there
  not_a_section,  // the type byte there is none of menu, short entry, long entry
  cut_off,        // the section runs past the end of the database
  read_error,     // the database could not be read there (a failing disk, a vanished file)
};

// A short description of a fault, for people ("runs past the end of the database").
const char* describe(Fault fault);

struct Section {
  std::int32_t offset = 0;  // its type byte
  std::int64_t end = 0;     // where the next section begins
  std::variant<ShortEntry, LongEntry> entry;

  bool is_short() const { return entry.index() == 0; }
  const ShortEntry& short_entry() const { return std::get<ShortEntry>(entry); }
  const LongEntry& long_entry() const { return std::get<LongEntry>(entry); }
};

// The section at an offset, or the reason why none could be read there.
struct ReadResult {
  Fault fault = Fault::none;
  Section section;  // meaningful only without a fault
  bool ok() const { return fault == Fault::none; }
};

// A section's extent and the targets of its short entry lines, without its texts: what a
// program needs to walk the sections quickly.
struct Skim {
  Fault fault = Fault::none;
  std::int64_t end = 0;  // where the next section begins
  bool is_short = false;
  int type = -1;                      // the decoded type byte at the offset; -1 where none was read
  std::vector<std::int32_t> targets;  // of a short entry's lines, as stored (negative: none)
  std::vector<std::int32_t> seealso;  // of a long entry's see-also block, as stored
  bool ok() const { return fault == Fault::none; }
};

// The file table of the boundary scan (guide/file_table.h).
using brevix::FileTable;

namespace detail {

void decode(char* out, const std::uint8_t* p, const std::uint8_t* q);
void append_decoded(Text& t, const std::uint8_t* p, const std::uint8_t* q);

// The see-also block of a long entry into entry->seealso: one title per title read, each with
// the target of its place, if any.
struct SeeAlsoCollector : SectionSink {
  LongEntry* entry = nullptr;
  std::vector<std::int32_t> targets;

  void seealso_begin(int) { entry->has_seealso = true; }
  void seealso_target(std::int32_t t) { targets.push_back(t); }
  void title_char(int c) {
    if (entry->seealso.empty()) {
      next_title();
    }
    entry->seealso.back().title.push_back(static_cast<char>(c));
  }
  void title_next() {
    if (entry->seealso.empty()) {
      next_title();  // the first title was empty
    }
    next_title();
  }
  void next_title() {
    SeeAlso s;
    const std::size_t k = entry->seealso.size();
    if (k < targets.size() && targets[k] >= 0) {
      s.target = targets[k];
    }
    entry->seealso.push_back(std::move(s));
  }
  void titles_end() {
    // A block whose titles field holds only the last title's NUL still names one title.
    if (entry->seealso.empty() && !targets.empty()) {
      next_title();
    }
  }
};

// A long entry's text handed to a visitor as it is read, decoded a piece at a time.
template <class Visitor>
struct LongVisitSink : SeeAlsoCollector {
  Visitor* v = nullptr;
  void long_byte(int c) {
    const char ch = static_cast<char>(c);
    v->text(std::string_view(&ch, 1));
  }
  const std::uint8_t* long_plain(const std::uint8_t* p, const std::uint8_t* last) {
    const std::uint8_t* q = p + plain_prefix(p, static_cast<std::size_t>(last - p));
    while (p < q) {
      const std::uint8_t* piece = q - p > kChunk ? p + kChunk : q;
      decode(chunk, p, piece);
      v->text(std::string_view(chunk, static_cast<std::size_t>(piece - p)));
      p = piece;
    }
    return q;
  }
  // A visitor that takes whole windows of stored text at once.
  const std::uint8_t* long_window(const std::uint8_t* p, const std::uint8_t* last,
                                  const std::uint8_t* end) requires
      requires(Visitor& w, const std::uint8_t* b) {
    w.window(b, b, b);
  }
  { return v->window(p, last, end); }
  void long_run(int n) { v->spaces(n); }
  void long_line_end() { v->line_end(); }
  static constexpr long kChunk = 512;
  char chunk[kChunk];
};

}  // namespace detail

class Guide {
 public:
  // Opens a database file; nullopt when it cannot be read.
  static std::optional<Guide> open(const std::string& path);
  // Reads from bytes that the caller keeps alive while the guide is used.
  static Guide from_memory(const std::uint8_t* data, std::size_t size);
  // Another guide on the same file or bytes, with readers of its own: for a second reader that
  // goes its own way at the same time (on another thread). nullopt when the file cannot be read.
  std::optional<Guide> another() const;

  // The header's title and five credit lines (their non-zero bytes).
  const Text& title() const { return title_; }
  const std::array<Text, 5>& credits() const { return credits_; }
  // The menus in database order.
  const std::vector<Menu>& menus() const { return menus_; }
  // Where the entry sections begin: the offset of the first section that is not a menu.
  std::int64_t first_entry() const { return first_entry_; }
  std::int64_t length() const { return length_; }

  // The section at an offset. Reading where no section can be read gives a fault, never more
  // than one entry's worth of memory and never a read past the end that goes unsaid.
  ReadResult read_at(std::int64_t offset);
  // The same into a result that is read into again and again: its lines keep their storage.
  void read_at(std::int64_t offset, ReadResult& into);
  // The same reading, with the same faults and the same end, skipping the texts.
  Skim skim_at(std::int64_t offset);
  // The section at an offset read as a short entry (kShortEntry) or a long entry (kLongEntry),
  // whatever its type byte says: where a section whose type byte is damaged would end.
  Skim skim_as(std::int64_t offset, int type);

  // Whether a long entry begins at an offset (its type byte says so).
  bool is_long_at(std::int64_t offset);
  // Whether the two bytes at an offset read as an entry's 16-bit type (0 or 1) would: where a
  // section may begin, for a program looking for one behind damage.
  bool entry_type_at(std::int64_t offset);
  // Where the entry at an offset ends at the least, by its head's sizes alone (its see-also
  // block taken as the shortest); -1 where no entry's type byte stands.
  std::int64_t min_end_at(std::int64_t offset);

  // Reads the long entry at an offset and hands its text to a visitor as it is read, for a
  // program that writes it out as it goes: v.text(chars) with decoded characters of the current
  // line, v.spaces(n) for a space run, v.line_end() for every line end; the lines are those of
  // LongEntry. A visitor that defines
  //   const std::uint8_t* window(const std::uint8_t* p, const std::uint8_t* last,
  //                              const std::uint8_t* end)
  // takes the stored text a window at a time instead, with the contract of take_text_window()
  // in input/sections.h; v.text, v.spaces and v.line_end then serve only the text's first byte,
  // a space run across windows and the end of the input. The see-also block goes into `seealso`
  // (its lines stay empty). The same faults as read_at; after a fault what the visitor got means
  // nothing.
  template <class Visitor>
  Fault visit_long_at(std::int64_t offset, Visitor& v, LongEntry& seealso) {
    seealso.lines.clear();
    seealso.seealso.clear();
    seealso.has_seealso = false;
    if (offset < kHeaderBytes || offset >= length_) {
      return Fault::outside;
    }
    Reader& in = reader_for(offset);
    in.seek(offset);
    const int type = in.get_cvt();
    if (type != kLongEntry) {
      return type == kMenu ? Fault::menu : Fault::not_a_section;
    }
    detail::LongVisitSink<Visitor> sink;
    sink.entry = &seealso;
    sink.v = &v;
    read_long(in, sink);
    if (in.read_error()) {
      return Fault::read_error;
    }
    return in.i > length_ ? Fault::cut_off : Fault::none;
  }

  // Runs the boundary scan over the database and keeps its file table.
  FileTable file_table();

 private:
  Guide(Reader reader, std::optional<std::string> path, const std::uint8_t* data, std::size_t size);
  void read_front();
  Reader& reader_for(std::int64_t offset);
  Skim skim(std::int64_t offset, int as_type);

  static constexpr std::int64_t kNear = 4 << 20;  // how far ahead a reader reads on

  Reader in_;
  std::optional<Reader> side_;                        // a second reader, for readings out of order
  std::int64_t main_at_ = -kNear, side_at_ = -kNear;  // where each one's latest reading began
  std::int64_t main_used_ = 0, side_used_ = 0, uses_ = 0;  // when each was used last
  std::optional<std::string> path_;                        // a file, or
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;  // memory
  std::int64_t length_ = 0;
  Text title_;
  std::array<Text, 5> credits_;
  std::vector<Menu> menus_;
  std::int64_t first_entry_ = 0;
  std::vector<std::int32_t> line_addr_;  // a short entry's line targets, as read
};

}  // namespace brevix::guide
