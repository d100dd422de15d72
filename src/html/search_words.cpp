#include "html/search_words.h"

#include "guide/code_page.h"

namespace brevix::html {

namespace {

// The code point of a glyph's UTF-8 (one to three bytes).
char32_t code_point(std::string_view u) {
  const auto b = [&](std::size_t k) {
    return static_cast<char32_t>(static_cast<unsigned char>(u[k]));
  };
  if (u.size() == 1) {
    return b(0);
  }
  if (u.size() == 2) {
    return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  }
  return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
}

// Letters and digits among the glyphs of the code page: ASCII's, the Latin-1 letters, digits and
// fractions, the f with hook, the Greek letters and the superscript n.
bool letter_or_digit(char32_t c) {
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  if (c < 0x100) {
    return c == 0xAA || c == 0xB2 || c == 0xB3 || c == 0xB5 || c == 0xB9 || c == 0xBA ||
           (c >= 0xBC && c <= 0xBE) || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
  }
  return c == 0x192 || (c >= 0x391 && c <= 0x3C9 && c != 0x3A2) || c == 0x207F;
}

// The lowercase of a letter, as a browser's toLowerCase() gives it for these glyphs.
char32_t lowercase(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
      (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)) {
    return c + 32;
  }
  return c;
}

SearchGlyph encode(char32_t c) {
  SearchGlyph g{};
  if (c < 0x80) {
    g.bytes[0] = static_cast<char>(c);
    g.size = 1;
  } else if (c < 0x800) {
    g.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    g.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    g.size = 2;
  } else {
    g.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    g.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    g.size = 3;
  }
  return g;
}

}  // namespace

SearchGlyphTable::SearchGlyphTable() : of() {
  for (int b = 0; b < 256; ++b) {
    const char32_t c = code_point(guide::kCp437Glyphs[b]);
    if (letter_or_digit(c)) {
      of[b] = encode(lowercase(c));
    }
  }
}

const SearchGlyphTable kSearchGlyphTable;

}  // namespace brevix::html
