// Guide text for the web: every byte as its glyph in the guide's code page, in UTF-8, escaped for
// HTML or for a JavaScript string. No control character ever passes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "guide/code_page.h"

namespace brevix::html {

namespace detail {
// What every byte of guide text becomes in HTML, for one code page.
struct Replacements;
const Replacements& replacements(const guide::CodePage& page);
}  // namespace detail

// Appends the bytes as glyphs, with & < > " ' escaped for HTML text and attribute values.
void append_html(std::string& out, std::string_view bytes, const guide::CodePage& page);

// The lines of a text as they are written: lines are joined by line feeds, and each line that
// holds anything is wrapped as <span id="PREFIXm">...</span>, m counting the lines from 0, so
// that a link can open the very line; an empty line is nothing between its line feeds.
struct TextLines {
  std::string_view id_prefix;  // l1010- for the lines of the section at byte 1010
  std::size_t lines = 0;       // lines begun
  bool open = false;           // a line holds something and has not ended
};

// Appends to a string through a pointer: the string is kept longer than what was written, so
// that short pieces cost no resize each; finish() cuts it to what was written. Nothing else may
// change the string in between.
class HtmlOut {
 public:
  HtmlOut(std::string& s, const guide::CodePage& page)
      : s_(&s), o_(s.size()), r_(&detail::replacements(page)) {}
  // Writes over the string from `at` on, into what it already holds as room; the caller takes
  // the first size() bytes and need not call finish().
  HtmlOut(std::string& s, std::size_t at, const guide::CodePage& page)
      : s_(&s), o_(at), r_(&detail::replacements(page)) {}

  void put(char c) {
    room(1);
    (*s_)[o_++] = c;
  }
  void spaces(std::size_t n) {
    room(n);
    std::memset(s_->data() + o_, ' ', n);
    o_ += n;
  }
  // Before something of a line: a line that has not begun begins (its line feed and its span).
  void line_begin(TextLines& t) {
    if (!t.open) {
      room(kLineMarkup + t.id_prefix.size());
      o_ = open_line(s_->data(), o_, t);
    }
  }
  // At a line end: the line's span ends, or an empty line is counted.
  void line_end(TextLines& t) {
    room(kLineMarkup);
    o_ = end_line(s_->data(), o_, t);
  }
  // The n bytes at p, each XOR key, as append_html appends the bytes they stand for.
  void html_xor(const std::uint8_t* p, std::size_t n, std::uint8_t key);
  // The same for the bytes from p on up to `last` or up to the first that decodes to 0x00 or
  // 0xFF (a line end or a space run of guide text), whichever comes first; returns where it
  // stopped. The bytes up to `end` (at or behind last) may be read, none behind.
  const std::uint8_t* html_xor_plain(const std::uint8_t* p, const std::uint8_t* last,
                                     const std::uint8_t* end, std::uint8_t key);
  // Guide text of a window of stored bytes from p on, with the contract of take_text_window()
  // (input/sections.h): its characters as html_xor writes them, a space run (0xFF and its
  // length, decoded) as that many spaces, and its lines (ended by 0x00 decoded) marked and
  // joined as TextLines says.
  const std::uint8_t* text_window(const std::uint8_t* p, const std::uint8_t* last,
                                  const std::uint8_t* end, std::uint8_t key, TextLines& lines);
  void finish() { s_->resize(o_); }
  std::size_t size() const { return o_; }

 private:
  // Room that the markup of one line takes beside its prefix: its line feed, the span's tags and
  // the line's number.
  static constexpr std::size_t kLineMarkup = 48;
  static std::size_t open_line(char* base, std::size_t o, TextLines& t);
  static std::size_t end_line(char* base, std::size_t o, TextLines& t);

  void room(std::size_t n) {
    if (n > s_->size() - o_) {
      grow(n);
    }
  }
  void grow(std::size_t n);

  std::string* s_;
  std::size_t o_;  // bytes written
  const detail::Replacements* r_;
};

// Appends the n bytes at p, each XOR key, as append_html appends the bytes they stand for.
void append_html_xor(std::string& out, const std::uint8_t* p, std::size_t n, std::uint8_t key,
                     const guide::CodePage& page);

// Appends the bytes as glyphs for the inside of a double-quoted JavaScript string.
void append_js(std::string& out, std::string_view bytes, const guide::CodePage& page);

// The words of a line (the runs between spaces), joined by one space, none at the ends: as
// append_html appends them, and as append_js does.
void append_words_html_escaped(std::string& out, std::string_view text,
                               const guide::CodePage& page);
void append_words_js(std::string& out, std::string_view text, const guide::CodePage& page);

}  // namespace brevix::html
