// What the viewer puts on the terminal for each byte of a guide's text, and for its own lines and
// marks: the code page's glyphs on a terminal that shows UTF-8, ASCII stand-ins on one that does
// not (box drawing as + - |, accented letters as their base letters).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "guide/code_page.h"

namespace brevix::view {

// The characters of a UTF-8 text; a byte that does not begin a valid sequence gives U+FFFD.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);

// The ASCII character that stands in for c on a terminal without UTF-8 ('?' when none fits).
char32_t ascii_stand_in(char32_t c);

class Glyphs {
 public:
  // The glyphs of a code page, in UTF-8 or as ASCII stand-ins.
  Glyphs(const guide::CodePage& page, bool utf8);

  bool utf8() const { return utf8_; }
  const guide::CodePage& page() const { return *page_; }
  // What a byte of the guide's text shows.
  char32_t of(unsigned char byte) const { return of_[byte]; }
  // The guide's bytes as the characters they show.
  std::u32string text(std::string_view bytes) const;
  // One of the viewer's own texts (UTF-8 in the source): as it is on a UTF-8 terminal, else each
  // character replaced by its stand-in.
  std::u32string ui(std::string_view utf8_text) const;
  // The first text on a UTF-8 terminal, the second elsewhere ("↑↓" or "Up/Down").
  std::u32string pick(std::string_view utf8_text, std::string_view ascii_text) const;

  // The byte of the guide's text that shows a typed character, for a search: ASCII as itself,
  // any other character through the code page's glyphs. Nothing when no byte shows it.
  std::optional<unsigned char> byte_of(char32_t c) const;

  // The viewer's own lines and marks.
  char32_t horizontal() const { return utf8_ ? U'\u2500' : U'-'; }
  char32_t vertical() const { return utf8_ ? U'\u2502' : U'|'; }
  char32_t top_left() const { return utf8_ ? U'\u250C' : U'+'; }
  char32_t top_right() const { return utf8_ ? U'\u2510' : U'+'; }
  char32_t bottom_left() const { return utf8_ ? U'\u2514' : U'+'; }
  char32_t bottom_right() const { return utf8_ ? U'\u2518' : U'+'; }
  char32_t more_left() const { return utf8_ ? U'\u25C4' : U'<'; }
  char32_t more_right() const { return utf8_ ? U'\u25BA' : U'>'; }

  // Replaces every glyph whose width on the terminal is not one column (as `width` tells) by its
  // stand-in, so that a byte always takes one column.
  template <class Width>
  void keep_narrow(Width width) {
    for (char32_t& c : of_) {
      if (width(c) != 1) {
        c = ascii_stand_in(c);
      }
    }
  }

 private:
  const guide::CodePage* page_;
  bool utf8_;
  std::array<char32_t, 256> of_{};
};

}  // namespace brevix::view
