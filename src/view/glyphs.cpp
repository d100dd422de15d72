#include "view/glyphs.h"

#include <algorithm>
#include <utility>

namespace brevix::view {

// Reads one lead byte at a time, takes the count of continuation bytes from its range and keeps
// the lead's payload bits. For example, bytes C3 A9 keep 0x03 from the lead, then (0x03 << 6) |
// 0x29 gives 0xE9.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  // A text never yields more characters than it has bytes, so one slot per byte is enough.
  out.reserve(text.size());
  std::size_t k = 0;
  while (k < text.size()) {
    const auto b = static_cast<unsigned char>(text[k]);
    int more = 0;
    char32_t c = b;
    // C0, C1, lone continuation bytes 80–BF and bytes from F5 up fall through to the U+FFFD branch
    // below.
    if (b >= 0xF0 && b < 0xF5) {
      more = 3;
      c = b & 0x07;
    } else if (b >= 0xE0 && b < 0xF0) {
      more = 2;
      c = b & 0x0F;
    } else if (b >= 0xC2 && b < 0xE0) {
      more = 1;
      c = b & 0x1F;
    } else if (b >= 0x80) {
      out.push_back(U'\uFFFD');
      ++k;
      continue;
    }
    // The whole sequence must lie inside the text, so a sequence cut short at the end counts as
    // invalid.
    bool ok = k + static_cast<std::size_t>(more) < text.size();
    // The loop stops at the first byte that is not of the form 10xxxxxx; the partly built c is
    // then thrown away below.
    for (int m = 1; ok && m <= more; ++m) {
      const auto n = static_cast<unsigned char>(text[k + static_cast<std::size_t>(m)]);
      ok = (n & 0xC0) == 0x80;
      c = (c << 6) | (n & 0x3F);
    }
    // Only the lead byte is replaced and skipped, so the bytes after it still get their own chance
    // to begin a sequence.
    if (!ok) {
      out.push_back(U'\uFFFD');
      ++k;
      continue;
    }
    out.push_back(c);
    k += static_cast<std::size_t>(more) + 1;
  }
  return out;
}

// Writes each character in 1 to 4 bytes, chosen by its range. For example, U+2500 is below
// 0x10000, so it becomes E2 94 80.
std::string encode_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

namespace {

// Latin-1's letters and signs from U+00A0 on, each as the ASCII character nearest to it.
constexpr std::string_view kLatin1 =
    " !cL?Y|S\"ca<--r-o+23'uP.,1o>423?"
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYPsaaaaaaaceeeeiiiidnooooo/ouuuuypy";

// Other glyphs of the DOS code pages with an ASCII look-alike.
constexpr std::pair<char32_t, char> kOthers[] = {
    {U'\u0192', 'f'}, {U'\u0393', 'G'}, {U'\u0398', 'O'}, {U'\u03A3', 'S'}, {U'\u03A6', 'F'},
    {U'\u03A9', 'O'}, {U'\u03B1', 'a'}, {U'\u03B4', 'd'}, {U'\u03B5', 'e'}, {U'\u03C0', 'p'},
    {U'\u03C3', 's'}, {U'\u03C4', 't'}, {U'\u03C6', 'f'}, {U'\u2022', '*'}, {U'\u2026', '.'},
    {U'\u203A', '>'}, {U'\u2039', '<'}, {U'\u203C', '!'}, {U'\u207F', 'n'}, {U'\u20A7', 'P'},
    {U'\u2190', '<'}, {U'\u2191', '^'}, {U'\u2192', '>'}, {U'\u2193', 'v'}, {U'\u2194', '-'},
    {U'\u2195', '|'}, {U'\u21A8', '|'}, {U'\u2219', '.'}, {U'\u221A', 'v'}, {U'\u221E', '8'},
    {U'\u221F', '+'}, {U'\u2229', 'n'}, {U'\u2248', '~'}, {U'\u2261', '='}, {U'\u2264', '<'},
    {U'\u2265', '>'}, {U'\u2302', '^'}, {U'\u2310', '-'}, {U'\u2320', '|'}, {U'\u2321', '|'},
    {U'\u25A0', '#'}, {U'\u25AC', '-'}, {U'\u25B2', '^'}, {U'\u25BA', '>'}, {U'\u25BC', 'v'},
    {U'\u25C4', '<'}, {U'\u25CB', 'o'}, {U'\u25D8', '*'}, {U'\u25D9', 'o'}, {U'\u263A', 'o'},
    {U'\u263B', 'o'}, {U'\u263C', '*'}, {U'\u2640', '*'}, {U'\u2642', '*'}, {U'\u2660', '*'},
    {U'\u2663', '*'}, {U'\u2665', '*'}, {U'\u2666', '*'}, {U'\u266A', '*'}, {U'\u266B', '*'},
};

}  // namespace

// Printable ASCII maps to itself. Controls, DEL and code points below 0xA0 match no range and no
// kOthers pair, so they end as '?'.
char32_t ascii_stand_in(char32_t c) {
  if (c >= 0x20 && c < 0x7F) {
    return c;
  }
  if (c >= 0xA0 && c <= 0xFF) {
    // kLatin1 is indexed by the distance from 0xA0, so it needs one entry for each code point up
    // to 0xFF.
    return static_cast<unsigned char>(kLatin1[c - 0xA0]);
  }
  if (c >= 0x2500 && c <= 0x257F) {  // box drawing
    // Light, heavy and dashed horizontals give '-', the double horizontal gives '=' and the
    // matching verticals give '|'. Every other piece in the block becomes '+'.
    switch (c) {
      case U'\u2500':
      case U'\u2501':
      case U'\u2504':
      case U'\u2505':
      case U'\u2508':
      case U'\u2509':
      case U'\u254C':
      case U'\u254D':
        return U'-';
      case U'\u2550':
        return U'=';
      case U'\u2502':
      case U'\u2503':
      case U'\u2506':
      case U'\u2507':
      case U'\u250A':
      case U'\u250B':
      case U'\u254E':
      case U'\u254F':
      case U'\u2551':
        return U'|';
      default:
        return U'+';
    }
  }
  if (c >= 0x2580 && c <= 0x259F) {  // blocks and shades
    return U'#';
  }
  // A linear scan of the small kOthers table; the first pair that matches wins.
  for (const auto& [from, to] : kOthers) {
    if (from == c) {
      return static_cast<unsigned char>(to);
    }
  }
  return U'?';
}

// Keeps a pointer to page, so the code page must outlive this object and any copies of it. A glyph
// string that does not decode to exactly one character (empty, or several) shows as '?'.
Glyphs::Glyphs(const guide::CodePage& page, bool utf8) : page_(&page), utf8_(utf8) {
  for (int b = 0; b < 256; ++b) {
    const std::u32string g = decode_utf8(page.glyph(static_cast<unsigned char>(b)));
    char32_t c = g.size() == 1 ? g[0] : U'?';
    if (c < 0x20 || c == 0x7F) {
      c = U' ';  // a control character would move the cursor, not show a glyph
    }
    // In ASCII mode, a control character that was turned into a space still maps to a space,
    // because space is printable ASCII.
    of_[static_cast<std::size_t>(b)] = utf8 ? c : ascii_stand_in(c);
  }
}

// Gives one character per byte, so the result is as long as the input; this keeps screen columns
// equal to byte offsets.
std::u32string Glyphs::text(std::string_view bytes) const {
  std::u32string out(bytes.size(), U' ');
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    out[k] = of_[static_cast<unsigned char>(bytes[k])];
  }
  return out;
}

// In ASCII mode the ellipsis expands to three dots, so the result can be longer than the decoded
// text. Invalid UTF-8 decodes to U+FFFD, which ends as '?'.
std::u32string Glyphs::ui(std::string_view utf8_text) const {
  std::u32string s = decode_utf8(utf8_text);
  if (utf8_) {
    return s;
  }
  std::u32string out;
  for (char32_t c : s) {
    if (c == U'\u2026') {
      out += U"...";
    } else {
      out.push_back(ascii_stand_in(c));
    }
  }
  return out;
}

// Only the chosen text is decoded.
std::u32string Glyphs::pick(std::string_view utf8_text, std::string_view ascii_text) const {
  return utf8_ ? decode_utf8(utf8_text) : decode_utf8(ascii_text);
}

// Printable ASCII needs no lookup. Any other character is searched for in the table, bytes
// 0x80–0xFF first and then 1–0x1F, and the first byte that shows it wins. Byte 0 is never
// returned.
std::optional<unsigned char> Glyphs::byte_of(char32_t c) const {
  if (c >= 0x20 && c < 0x7F) {
    return static_cast<unsigned char>(c);
  }
  if (!utf8_) {
    return std::nullopt;  // a stand-in does not say which byte it stands for
  }
  for (int b = 0x80; b < 0x100; ++b) {
    if (of_[static_cast<std::size_t>(b)] == c) {
      return static_cast<unsigned char>(b);
    }
  }
  // The low bytes count only when the code page gives them visible glyphs, because controls were
  // turned into spaces in the constructor.
  for (int b = 1; b < 0x20; ++b) {
    if (of_[static_cast<std::size_t>(b)] == c) {
      return static_cast<unsigned char>(b);
    }
  }
  return std::nullopt;
}

}  // namespace brevix::view
