#include "html/glyphs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevix::html {

namespace {

// The code page 437 glyph of every byte, in UTF-8: the control range as the smileys, suits and
// arrows that the screen showed, 0x7F as the house, 0xFF as a no-break space.
const char* const kGlyphs[256] = {
    " ",
    "\xE2\x98\xBA",
    "\xE2\x98\xBB",
    "\xE2\x99\xA5",
    "\xE2\x99\xA6",
    "\xE2\x99\xA3",
    "\xE2\x99\xA0",
    "\xE2\x80\xA2",  // 0x00
    "\xE2\x97\x98",
    "\xE2\x97\x8B",
    "\xE2\x97\x99",
    "\xE2\x99\x82",
    "\xE2\x99\x80",
    "\xE2\x99\xAA",
    "\xE2\x99\xAB",
    "\xE2\x98\xBC",  // 0x08
    "\xE2\x96\xBA",
    "\xE2\x97\x84",
    "\xE2\x86\x95",
    "\xE2\x80\xBC",
    "\xC2\xB6",
    "\xC2\xA7",
    "\xE2\x96\xAC",
    "\xE2\x86\xA8",  // 0x10
    "\xE2\x86\x91",
    "\xE2\x86\x93",
    "\xE2\x86\x92",
    "\xE2\x86\x90",
    "\xE2\x88\x9F",
    "\xE2\x86\x94",
    "\xE2\x96\xB2",
    "\xE2\x96\xBC",  // 0x18
    " ",
    "!",
    "\"",
    "#",
    "$",
    "%",
    "&",
    "'",  // 0x20
    "(",
    ")",
    "*",
    "+",
    ",",
    "-",
    ".",
    "/",  // 0x28
    "0",
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",  // 0x30
    "8",
    "9",
    ":",
    ";",
    "<",
    "=",
    ">",
    "?",  // 0x38
    "@",
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",  // 0x40
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",  // 0x48
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",  // 0x50
    "X",
    "Y",
    "Z",
    "[",
    "\\",
    "]",
    "^",
    "_",  // 0x58
    "`",
    "a",
    "b",
    "c",
    "d",
    "e",
    "f",
    "g",  // 0x60
    "h",
    "i",
    "j",
    "k",
    "l",
    "m",
    "n",
    "o",  // 0x68
    "p",
    "q",
    "r",
    "s",
    "t",
    "u",
    "v",
    "w",  // 0x70
    "x",
    "y",
    "z",
    "{",
    "|",
    "}",
    "~",
    "\xE2\x8C\x82",  // 0x78
    "\xC3\x87",
    "\xC3\xBC",
    "\xC3\xA9",
    "\xC3\xA2",
    "\xC3\xA4",
    "\xC3\xA0",
    "\xC3\xA5",
    "\xC3\xA7",  // 0x80
    "\xC3\xAA",
    "\xC3\xAB",
    "\xC3\xA8",
    "\xC3\xAF",
    "\xC3\xAE",
    "\xC3\xAC",
    "\xC3\x84",
    "\xC3\x85",  // 0x88
    "\xC3\x89",
    "\xC3\xA6",
    "\xC3\x86",
    "\xC3\xB4",
    "\xC3\xB6",
    "\xC3\xB2",
    "\xC3\xBB",
    "\xC3\xB9",  // 0x90
    "\xC3\xBF",
    "\xC3\x96",
    "\xC3\x9C",
    "\xC2\xA2",
    "\xC2\xA3",
    "\xC2\xA5",
    "\xE2\x82\xA7",
    "\xC6\x92",  // 0x98
    "\xC3\xA1",
    "\xC3\xAD",
    "\xC3\xB3",
    "\xC3\xBA",
    "\xC3\xB1",
    "\xC3\x91",
    "\xC2\xAA",
    "\xC2\xBA",  // 0xA0
    "\xC2\xBF",
    "\xE2\x8C\x90",
    "\xC2\xAC",
    "\xC2\xBD",
    "\xC2\xBC",
    "\xC2\xA1",
    "\xC2\xAB",
    "\xC2\xBB",  // 0xA8
    "\xE2\x96\x91",
    "\xE2\x96\x92",
    "\xE2\x96\x93",
    "\xE2\x94\x82",
    "\xE2\x94\xA4",
    "\xE2\x95\xA1",
    "\xE2\x95\xA2",
    "\xE2\x95\x96",  // 0xB0
    "\xE2\x95\x95",
    "\xE2\x95\xA3",
    "\xE2\x95\x91",
    "\xE2\x95\x97",
    "\xE2\x95\x9D",
    "\xE2\x95\x9C",
    "\xE2\x95\x9B",
    "\xE2\x94\x90",  // 0xB8
    "\xE2\x94\x94",
    "\xE2\x94\xB4",
    "\xE2\x94\xAC",
    "\xE2\x94\x9C",
    "\xE2\x94\x80",
    "\xE2\x94\xBC",
    "\xE2\x95\x9E",
    "\xE2\x95\x9F",  // 0xC0
    "\xE2\x95\x9A",
    "\xE2\x95\x94",
    "\xE2\x95\xA9",
    "\xE2\x95\xA6",
    "\xE2\x95\xA0",
    "\xE2\x95\x90",
    "\xE2\x95\xAC",
    "\xE2\x95\xA7",  // 0xC8
    "\xE2\x95\xA8",
    "\xE2\x95\xA4",
    "\xE2\x95\xA5",
    "\xE2\x95\x99",
    "\xE2\x95\x98",
    "\xE2\x95\x92",
    "\xE2\x95\x93",
    "\xE2\x95\xAB",  // 0xD0
    "\xE2\x95\xAA",
    "\xE2\x94\x98",
    "\xE2\x94\x8C",
    "\xE2\x96\x88",
    "\xE2\x96\x84",
    "\xE2\x96\x8C",
    "\xE2\x96\x90",
    "\xE2\x96\x80",  // 0xD8
    "\xCE\xB1",
    "\xC3\x9F",
    "\xCE\x93",
    "\xCF\x80",
    "\xCE\xA3",
    "\xCF\x83",
    "\xC2\xB5",
    "\xCF\x84",  // 0xE0
    "\xCE\xA6",
    "\xCE\x98",
    "\xCE\xA9",
    "\xCE\xB4",
    "\xE2\x88\x9E",
    "\xCF\x86",
    "\xCE\xB5",
    "\xE2\x88\xA9",  // 0xE8
    "\xE2\x89\xA1",
    "\xC2\xB1",
    "\xE2\x89\xA5",
    "\xE2\x89\xA4",
    "\xE2\x8C\xA0",
    "\xE2\x8C\xA1",
    "\xC3\xB7",
    "\xE2\x89\x88",  // 0xF0
    "\xC2\xB0",
    "\xE2\x88\x99",
    "\xC2\xB7",
    "\xE2\x88\x9A",
    "\xE2\x81\xBF",
    "\xC2\xB2",
    "\xE2\x96\xA0",
    "\xC2\xA0",  // 0xF8
};

}  // namespace

std::string_view glyph(unsigned char byte) {
  return kGlyphs[byte];
}

// Bytes that stand for themselves in HTML text: printable ASCII but & < > " '.
constexpr bool plain_in_html(unsigned char b) {
  return b >= 0x20 && b < 0x7F && b != '&' && b != '<' && b != '>' && b != '"' && b != '\'';
}

#if defined(__SSE2__)
// Bit k set when byte k of v does not stand for itself in HTML text: below 0x20 or from 0x7F up,
// or one of the five that HTML escapes.
inline unsigned html_special_mask(__m128i v) {
  const __m128i low = _mm_set1_epi8(0x1F);
  const __m128i del = _mm_set1_epi8(0x7F);
  const __m128i quot = _mm_set1_epi8('"');
  const __m128i one = _mm_set1_epi8(1);
  const __m128i two = _mm_set1_epi8(2);
  const __m128i amp_apos = _mm_set1_epi8('\'');  // & is 0x26, ' is 0x27: both | 1 give 0x27
  const __m128i lt_gt = _mm_set1_epi8('>');      // < is 0x3C, > is 0x3E: both | 2 give 0x3E
  // Signed, the bytes from 0x80 up are negative: not above 0x1F, like the controls.
  __m128i bad = _mm_andnot_si128(_mm_cmpgt_epi8(v, low), _mm_set1_epi8(-1));
  bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpeq_epi8(v, del), _mm_cmpeq_epi8(v, quot)));
  bad = _mm_or_si128(bad, _mm_cmpeq_epi8(_mm_or_si128(v, one), amp_apos));
  bad = _mm_or_si128(bad, _mm_cmpeq_epi8(_mm_or_si128(v, two), lt_gt));
  return static_cast<unsigned>(_mm_movemask_epi8(bad));
}

// Stores the sixteen bytes at p decoded to out and returns how many of them, up to `left` (the
// bytes still to take), stand for themselves in HTML: 16 when all do and left is 16 or more.
inline std::size_t store_plain_block(const std::uint8_t* p, char* out, __m128i xkey,
                                     std::size_t left) {
  const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), xkey);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
  unsigned hits = html_special_mask(v);
  if (left < 16) {
    hits |= 1u << left;  // the block reaches beyond the bytes to take
  }
  return hits == 0 ? 16 : static_cast<std::size_t>(__builtin_ctz(hits));
}
#endif

// Length of the prefix of [p, end) whose bytes stand for themselves.
std::size_t plain_html_prefix(const char* p, const char* end) {
  std::size_t k = 0;
  const std::size_t n = static_cast<std::size_t>(end - p);
#if defined(__SSE2__)
  // Sixteen at a time: a byte below 0x20 or from 0x7F up, or one of the five that HTML
  // escapes, ends the prefix.
  for (; k + 16 <= n; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const unsigned hits = html_special_mask(v);
    if (hits != 0) {
      return k + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
  }
#endif
  while (k < n && plain_in_html(static_cast<unsigned char>(p[k]))) {
    ++k;
  }
  return k;
}

namespace {

// What a byte of guide text becomes in HTML, at most six bytes, kept in eight so that it can be
// stored whole: itself when it stands for itself, else its escape or its glyph.
struct Replacement {
  char bytes[8];
  std::uint8_t size;
};

struct Replacements {
  Replacement of[256];
  Replacements() : of() {
    for (int b = 0; b < 256; ++b) {
      const char self = static_cast<char>(b);
      std::string_view s = kGlyphs[b];
      if (plain_in_html(static_cast<unsigned char>(b))) {
        s = std::string_view(&self, 1);
      }
      switch (b) {
        case '&':
          s = "&amp;";
          break;
        case '<':
          s = "&lt;";
          break;
        case '>':
          s = "&gt;";
          break;
        case '"':
          s = "&quot;";
          break;
        case '\'':
          s = "&#39;";
          break;
        default:
          break;
      }
      std::memcpy(of[b].bytes, s.data(), s.size());
      of[b].size = static_cast<std::uint8_t>(s.size());
    }
  }
};

const Replacements kReplacements;

}  // namespace

void HtmlOut::grow(std::size_t n) {
  // Half as much again as there is, so that the zeros a resize writes stay few per byte.
  s_->resize(std::max(o_ + n, s_->size() + s_->size() / 2 + 256));
}

void HtmlOut::html_xor(const std::uint8_t* p, std::size_t n, std::uint8_t key) {
  // Room for every byte still to come plus a block is kept, so that a block can be stored whole
  // before its first byte that grows; a byte that grows makes room for its growth.
  room(n + 32);
  char* base = s_->data();
  std::size_t o = o_;
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128i xkey = _mm_set1_epi8(static_cast<char>(key));
  while (k + 16 <= n) {
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), xkey);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(base + o), v);
    const unsigned hits = html_special_mask(v);
    if (hits == 0) {
      o += 16;
      k += 16;
      continue;
    }
    const std::size_t j = static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    o += j;
    k += j;
    o_ = o;
    room(8 + (n - k - 1) + 32);
    base = s_->data();
    const Replacement& r = kReplacements.of[static_cast<unsigned char>(p[k] ^ key)];
    std::memcpy(base + o, r.bytes, 8);
    o += r.size;
    ++k;
  }
#endif
  // The rest, fewer than sixteen bytes but where SSE2 is missing: a byte at a time, each stored
  // whole from the table.
  o_ = o;
  room(8 * (n - k) + 8);
  base = s_->data();
  for (; k < n; ++k) {
    const Replacement& r = kReplacements.of[static_cast<unsigned char>(p[k] ^ key)];
    std::memcpy(base + o, r.bytes, 8);
    o += r.size;
  }
  o_ = o;
}

const std::uint8_t* HtmlOut::html_xor_plain(const std::uint8_t* p, const std::uint8_t* last,
                                            const std::uint8_t* end, std::uint8_t key) {
  // As html_xor, but every block also stops at `last` and at a byte that decodes to 0x00 or
  // 0xFF (both grow, so one test finds them with the rest).
  const std::size_t n = static_cast<std::size_t>(last - p);
  room(n + 32);
  char* base = s_->data();
  std::size_t o = o_;
  std::size_t k = 0;
#if defined(__SSE2__)
  const std::size_t readable = static_cast<std::size_t>(end - p);
  const __m128i xkey = _mm_set1_epi8(static_cast<char>(key));
  while (k < n && k + 16 <= readable) {
    const std::size_t j = store_plain_block(p + k, base + o, xkey, n - k);
    o += j;
    k += j;
    if (j == 16 || k == n) {
      continue;
    }
    const auto b = static_cast<unsigned char>(p[k] ^ key);
    if (b == 0x00 || b == 0xFF) {
      break;
    }
    o_ = o;
    room(8 + (n - k - 1) + 32);
    base = s_->data();
    const Replacement& r = kReplacements.of[b];
    std::memcpy(base + o, r.bytes, 8);
    o += r.size;
    ++k;
  }
#else
  (void)end;
#endif
  // The rest, fewer than sixteen bytes but near the end of what may be read or where SSE2 is
  // missing: a byte at a time.
  o_ = o;
  room(8 * (n - k) + 8);
  base = s_->data();
  for (; k < n; ++k) {
    const auto b = static_cast<unsigned char>(p[k] ^ key);
    if (b == 0x00 || b == 0xFF) {
      break;
    }
    const Replacement& r = kReplacements.of[b];
    std::memcpy(base + o, r.bytes, 8);
    o += r.size;
  }
  o_ = o;
  return p + k;
}

const std::uint8_t* HtmlOut::text_window(const std::uint8_t* p, const std::uint8_t* last,
                                         const std::uint8_t* end, std::uint8_t key, bool& open) {
  // One loop over the window: a block of sixteen decoded bytes is stored whole and kept up to
  // its first byte that is no plain character (one that grows, a line end, a space run). Room
  // for every byte still to come plus some is kept at the top of the loop; a byte that grows
  // and a space run make room for themselves.
  const std::size_t n = static_cast<std::size_t>(last - p);
  const std::size_t readable = static_cast<std::size_t>(end - p);
  constexpr std::size_t kSlack = 48;
  room(n + kSlack);
  char* base = s_->data();
  std::size_t o = o_;
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128i xkey = _mm_set1_epi8(static_cast<char>(key));
  const __m128i blanks = _mm_set1_epi8(' ');
#endif
  while (k < n) {
    if (!open) {
      base[o++] = '\n';  // the room of the line end before it
      open = true;
    }
#if defined(__SSE2__)
    if (k + 16 <= readable) {
      const std::size_t j = store_plain_block(p + k, base + o, xkey, n - k);
      o += j;
      k += j;
      if (j == 16 || k == n) {
        continue;
      }
    }
#endif
    const auto b = static_cast<unsigned char>(p[k] ^ key);
    if (b == 0x00) {
      open = false;  // a line end
      ++k;
    } else if (b == 0xFF) {
      if (k + 1 >= readable) {
        break;  // a space run whose length lies behind `end`
      }
      const std::size_t count = static_cast<std::size_t>(p[k + 1] ^ key);
      o_ = o;
      room(count + 16 + (n - k) + kSlack);
      base = s_->data();
#if defined(__SSE2__)
      for (std::size_t c = 0; c < count; c += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(base + o + c), blanks);
      }
#else
      std::memset(base + o, ' ', count);
#endif
      o += count;
      k += 2;
    } else {
      o_ = o;
      room(8 + (n - k) + kSlack);
      base = s_->data();
      const Replacement& r = kReplacements.of[b];
      std::memcpy(base + o, r.bytes, 8);
      o += r.size;
      ++k;
    }
  }
  o_ = o;
  return p + k;
}

void append_html_xor(std::string& out, const std::uint8_t* p, std::size_t n, std::uint8_t key) {
  HtmlOut w(out);
  w.html_xor(p, n, key);
  w.finish();
}

void append_html(std::string& out, std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    const char* q = p + plain_html_prefix(p, end);
    out.append(p, q);
    if (q == end) {
      break;
    }
    switch (*q) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += kGlyphs[static_cast<unsigned char>(*q)];
    }
    p = q + 1;
  }
}

void append_js(std::string& out, std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    // Runs that stand for themselves in HTML stand for themselves in a JavaScript string too,
    // but for the backslash.
    const char* q = p + plain_html_prefix(p, end);
    if (const void* slash = std::memchr(p, '\\', static_cast<std::size_t>(q - p))) {
      q = static_cast<const char*>(slash);
    }
    out.append(p, q);
    if (q == end) {
      break;
    }
    const auto b = static_cast<unsigned char>(*q);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += *q;
    } else if (b == '<') {
      out += "\\u003c";  // never "</script>" in a page that inlines it
    } else if (b >= 0x20 && b < 0x7F) {
      out += *q;
    } else {
      out += kGlyphs[b];
    }
    p = q + 1;
  }
}

}  // namespace brevix::html
