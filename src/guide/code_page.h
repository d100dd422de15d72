// The DOS code page that a guide's text is shown in: every byte's glyph as the text-mode screen
// showed it, in UTF-8. The control range is shown as the screen's symbols (0x01 as a smiley,
// 0x7F as a house), and 0xFF outside a space run as a no-break space.
#pragma once

#include <span>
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

  int number() const { return number_; }
  std::string_view glyph(unsigned char byte) const { return glyphs_[byte]; }

 private:
  CodePage(int number, const char* const* glyphs) : number_(number), glyphs_(glyphs) {}
  int number_;
  const char* const* glyphs_;
};

}  // namespace brevix::guide
