// The DOS code page that a guide's text is shown in: every byte's glyph as the text-mode screen
// showed it, in UTF-8. The control range is shown as the screen's symbols (0x01 as a smiley,
// 0x7F as a house) in every code page, and 0xFF outside a space run as a no-break space. Bytes
// 0x80 to 0xFF follow the code page's standard table (tools/gen_code_pages.py makes the tables
// from Python's codecs); a byte that a code page leaves undefined is shown as U+FFFD.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace brevix::guide {

// The code page 437 glyph of every byte, in UTF-8.
extern const char* const kCp437Glyphs[256];

class CodePage {
 public:
  // Code page 437, the one of the original screens and the default.
  static const CodePage& cp437();
  // A code page by its number, or nullptr when there is no table for it.
  static const CodePage* find(int number);
  // The numbers of every code page there is a table for, ascending.
  static std::span<const int> known();
  // The same as people read them: "437, 737, ..., 869".
  static std::string known_list();

  int number() const { return number_; }
  std::string_view glyph(unsigned char byte) const { return glyphs_[byte]; }
  // A byte's glyph as a word holds it for search, lowercased, when the glyph is a letter or a
  // digit; empty for a byte between words (a space, a sign, a line, a screen symbol).
  std::string_view word_glyph(unsigned char byte) const { return words_[byte]; }
  // Appends guide text as UTF-8, every byte as its glyph.
  void append_utf8(std::string& out, std::string_view bytes) const;

 private:
  CodePage(int number, const char* const* upper, const char* const* words);
  int number_;
  std::array<const char*, 256> glyphs_;
  std::array<const char*, 256> words_;
};

}  // namespace brevix::guide
