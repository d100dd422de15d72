#include "html/glyphs.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "guide/code_page.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevix::html {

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

namespace detail {

// What a byte of guide text becomes in HTML, at most six bytes, kept in eight so that it can be
// stored whole: itself when it stands for itself, else its escape or its glyph.
struct Replacement {
  char bytes[8];
  std::uint8_t size;
};

struct Replacements {
  Replacement of[256];
  explicit Replacements(const guide::CodePage& page) : of() {
    for (int b = 0; b < 256; ++b) {
      const char self = static_cast<char>(b);
      std::string_view s = page.glyph(static_cast<unsigned char>(b));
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

// What every byte of guide text becomes inside a double-quoted JavaScript string, as append_js
// writes it.
struct JsReplacements {
  Replacement of[256];
  explicit JsReplacements(const guide::CodePage& page) : of() {
    for (int b = 0; b < 256; ++b) {
      const char self = static_cast<char>(b);
      std::string_view s = page.glyph(static_cast<unsigned char>(b));
      if (b >= 0x20 && b < 0x7F) {
        s = std::string_view(&self, 1);
      }
      switch (b) {
        case '"':
          s = "\\\"";
          break;
        case '\\':
          s = "\\\\";
          break;
        case '<':
          s = "\\u003c";  // never "</script>" in a page that inlines it
          break;
        default:
          break;
      }
      std::memcpy(of[b].bytes, s.data(), s.size());
      of[b].size = static_cast<std::uint8_t>(s.size());
    }
  }
};

namespace {

// A table made once for every code page, the first time one is asked for.
template <class Table>
const Table& table_of(const guide::CodePage& page) {
  static const std::vector<Table> all = [] {
    std::vector<Table> r;
    for (const int n : guide::CodePage::known()) {
      r.emplace_back(*guide::CodePage::find(n));
    }
    return r;
  }();
  const auto known = guide::CodePage::known();
  const auto k = std::lower_bound(known.begin(), known.end(), page.number()) - known.begin();
  return all[static_cast<std::size_t>(k)];
}

}  // namespace

const Replacements& replacements(const guide::CodePage& page) {
  return table_of<Replacements>(page);
}

}  // namespace detail

namespace {

// The words of a line joined by one space, each byte as the table has it, in one pass. Every
// table here keeps printable ASCII but & < > " ' and backslash as itself: in a block of sixteen,
// the runs of those between spaces are stored at once, a space before each but the first.
void append_words(std::string& out, std::string_view text, const detail::Replacement* of) {
  const std::size_t at = out.size();
  out.resize(at + text.size() + 24);
  char* base = out.data();
  std::size_t o = at;
  bool gap = false;  // a space run behind a word: a space before the next word
  // A short line (most are) is read from a copy with room behind it, so that its last bytes
  // are taken in blocks too; a longer one from where it is, its last bytes one at a time.
  constexpr std::size_t kCopied = 256;
  char copy[kCopied + 32];
  const bool copied = text.size() <= kCopied;
  if (copied) {
    if (!text.empty()) {
      std::memcpy(copy, text.data(), text.size());  // an empty view may have no bytes at all
    }
    std::memset(copy + text.size(), 0, 32);
  }
  const auto* p = reinterpret_cast<const unsigned char*>(copied ? copy : text.data());
  const auto* const end = p + text.size();
  while (p < end) {
#if defined(__SSE2__)
    // Sixteen more may be read from wherever a run begins in the block (of a copy, behind the
    // text too: the block stops there).
    if (copied || end - p >= 32) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const unsigned special =
          html_special_mask(v) |
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')))) |
          (end - p < 16 ? ~0u << (end - p) : 0u);  // behind the text
      const auto m = static_cast<unsigned>(special != 0 ? __builtin_ctz(special) : 16);
      if (m > 0) {
        const unsigned taken = (1u << m) - 1;
        const unsigned words =
            ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))) &
            taken;
        unsigned starts = words & ~(words << 1);
        unsigned lasts = words & ~(words >> 1);
        while (starts != 0) {
          const auto b = static_cast<unsigned>(__builtin_ctz(starts));
          const auto e = static_cast<unsigned>(__builtin_ctz(lasts));
          if ((b > 0 || gap) && o != at) {
            base[o++] = ' ';
          }
          gap = false;
          _mm_storeu_si128(reinterpret_cast<__m128i*>(base + o),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + b)));
          o += e - b + 1;
          starts &= starts - 1;
          lasts &= lasts - 1;
        }
        // Spaces at the block's end, or a block of spaces alone, hold a space back.
        if ((words & (1u << (m - 1))) == 0) {
          gap = gap || o != at;
        }
        p += m;
        continue;
      }
    }
#endif
    const unsigned char ch = *p++;
    if (ch == ' ') {
      gap = o != at;
      continue;
    }
    if (gap) {
      base[o++] = ' ';
      gap = false;
    }
    const detail::Replacement& r = of[ch];
    // The room kept: what is left of the text as it is, and a block stored whole behind it.
    if (const std::size_t need = o + r.size + static_cast<std::size_t>(end - p) + 24;
        need > out.size()) {
      out.resize(std::max(need, out.size() + out.size() / 2));
      base = out.data();
    }
    std::memcpy(base + o, r.bytes, 8);
    o += r.size;
  }
  out.resize(o);
}

}  // namespace

void append_words_html_escaped(std::string& out, std::string_view text,
                               const guide::CodePage& page) {
  append_words(out, text, detail::replacements(page).of);
}

void append_words_js(std::string& out, std::string_view text, const guide::CodePage& page) {
  append_words(out, text, detail::table_of<detail::JsReplacements>(page).of);
}

using detail::Replacement;

void HtmlOut::grow(std::size_t n) {
  // Half as much again as there is, so that the zeros a resize writes stay few per byte.
  s_->resize(std::max(o_ + n, s_->size() + s_->size() / 2 + 256));
}

void HtmlOut::html_xor(const std::uint8_t* p, std::size_t n, std::uint8_t key) {
  // The table in a local: as far as the compiler knows, a store into the page may change the
  // member, which would then be loaded again after each; the local it cannot change.
  const Replacement* const of = r_->of;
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
    const Replacement& r = of[static_cast<unsigned char>(p[k] ^ key)];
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
    const Replacement& r = of[static_cast<unsigned char>(p[k] ^ key)];
    std::memcpy(base + o, r.bytes, 8);
    o += r.size;
  }
  o_ = o;
}

const std::uint8_t* HtmlOut::html_xor_plain(const std::uint8_t* p, const std::uint8_t* last,
                                            const std::uint8_t* end, std::uint8_t key) {
  // The table in a local: as far as the compiler knows, a store into the page may change the
  // member, which would then be loaded again after each; the local it cannot change.
  const Replacement* const of = r_->of;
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
    const Replacement& r = of[b];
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
    const Replacement& r = of[b];
    std::memcpy(base + o, r.bytes, 8);
    o += r.size;
  }
  o_ = o;
  return p + k;
}

namespace {

// Spaces behind the first of a long space run, apart from the loop that writes the text.
[[gnu::noinline]] void fill_spaces(char* out, std::size_t n) {
  std::memset(out, ' ', n);
}

}  // namespace

std::size_t HtmlOut::open_line(char* base, std::size_t o, TextLines& t) {
  if (t.lines > 0) {
    base[o++] = '\n';
  }
  std::memcpy(base + o, "<span id=\"", 10);
  o += 10;
  std::memcpy(base + o, t.id_prefix.data(), t.id_prefix.size());
  o += t.id_prefix.size();
  o = static_cast<std::size_t>(std::to_chars(base + o, base + o + 20, t.lines).ptr - base);
  base[o++] = '"';
  base[o++] = '>';
  ++t.lines;
  t.open = true;
  return o;
}

std::size_t HtmlOut::end_line(char* base, std::size_t o, TextLines& t) {
  if (t.open) {
    std::memcpy(base + o, "</span>", 7);
    o += 7;
    t.open = false;
  } else {
    if (t.lines > 0) {
      base[o++] = '\n';
    }
    ++t.lines;
  }
  return o;
}

const std::uint8_t* HtmlOut::text_window(const std::uint8_t* p, const std::uint8_t* last,
                                         const std::uint8_t* end, std::uint8_t key,
                                         TextLines& lines) {
  // The table in a local: as far as the compiler knows, a store into the page may change the
  // member, which would then be loaded again after each; the local it cannot change.
  const Replacement* const of = r_->of;
  // One loop over the window: a block of sixteen decoded bytes is stored whole and kept up to
  // its first byte that is no plain character (one that grows, a line end, a space run). Room
  // for every byte still to come plus some is kept: at the top, at each line's start (with its
  // markup and its end's), and by a byte that grows or a space run for itself.
  const std::size_t n = static_cast<std::size_t>(last - p);
  const std::size_t readable = static_cast<std::size_t>(end - p);
  constexpr std::size_t kSlack = 48;
  const std::size_t line_room = kLineMarkup + lines.id_prefix.size();
  room(n + kSlack);
  char* base = s_->data();
  std::size_t o = o_;
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128i xkey = _mm_set1_epi8(static_cast<char>(key));
  const __m128i blanks = _mm_set1_epi8(' ');
#endif
  while (k < n) {
    if (!lines.open) {
      o_ = o;
      room(line_room + (n - k) + kSlack);
      base = s_->data();
      if ((p[k] ^ key) == 0x00) {
        o = end_line(base, o, lines);  // an empty line
        ++k;
        continue;
      }
      o = open_line(base, o, lines);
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
      o = end_line(base, o, lines);  // its room was made when the line began
      ++k;
    } else if (b == 0xFF) {
      if (k + 1 >= readable) {
        break;  // a space run whose length lies behind `end`
      }
      const std::size_t count = static_cast<std::size_t>(p[k + 1] ^ key);
      o_ = o;
      room(count + 32 + (n - k) + kSlack);
      base = s_->data();
#if defined(__SSE2__)
      // Most runs are short: two blocks stored outright, the rest of a longer one apart (a
      // loop here the compiler makes a memset, slow to start for a few bytes).
      _mm_storeu_si128(reinterpret_cast<__m128i*>(base + o), blanks);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(base + o + 16), blanks);
      if (count > 32) {
        fill_spaces(base + o + 32, count - 32);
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
      const Replacement& r = of[b];
      std::memcpy(base + o, r.bytes, 8);
      o += r.size;
      ++k;
    }
  }
  o_ = o;
  return p + k;
}

void append_html_xor(std::string& out, const std::uint8_t* p, std::size_t n, std::uint8_t key,
                     const guide::CodePage& page) {
  HtmlOut w(out, page);
  w.html_xor(p, n, key);
  w.finish();
}

void append_html(std::string& out, std::string_view bytes, const guide::CodePage& page) {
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
        out += page.glyph(static_cast<unsigned char>(*q));
    }
    p = q + 1;
  }
}

void append_js(std::string& out, std::string_view bytes, const guide::CodePage& page) {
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
      out += page.glyph(b);
    }
    p = q + 1;
  }
}

}  // namespace brevix::html
