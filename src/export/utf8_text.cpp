/*
 * Builds per-byte tables from a code page and a list of escapes, then turns guide bytes into UTF-8
 * by copying runs of plain bytes whole and looking every other byte up. A byte is plain when it
 * lies from 0x20 to 0x7E and is not escaped. plain_prefix measures such a run, sixteen bytes at a
 * time under SSE2 and one at a time otherwise. append does this for bytes as they are;
 * encode_stored does it for stored bytes that are first XORed with a key, writing straight into
 * room the caller provides.
 */
#include "export/utf8_text.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevix::exporter {

// Escapes are applied after the glyphs, so an escape overrides a byte's glyph and drops it from
// the plain set. Each glyph and escape must fit in seven bytes.
TextEncoder::TextEncoder(const guide::CodePage& page, std::initializer_list<Escape> escapes) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const std::string_view g = page.glyph(byte);
    std::memcpy(of_[byte].bytes, g.data(), g.size());
    of_[byte].size = static_cast<std::uint8_t>(g.size());
    plain_[byte] = b >= 0x20 && b < 0x7F;
  }
  for (const auto& [c, to] : escapes) {
    const auto byte = static_cast<unsigned char>(c);
    std::memcpy(of_[byte].bytes, to.data(), to.size());
    of_[byte].size = static_cast<std::uint8_t>(to.size());
    plain_[byte] = false;
    escaped_.push_back(c);
  }
}

std::size_t TextEncoder::plain_prefix(const char* p, std::size_t n) const {
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi8(0x1F);
  const __m128i del = _mm_set1_epi8(0x7F);
  // A whole block of sixteen is tested at once; the lowest set bit of the mask is the first byte
  // that is not plain. Bits 3 and 9 set at block k give k + 3.
  for (; k + 16 <= n; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    // Signed, the bytes from 0x80 up are negative: not above 0x1F, like the controls.
    __m128i bad = _mm_or_si128(_mm_andnot_si128(_mm_cmpgt_epi8(v, low), _mm_set1_epi8(-1)),
                               _mm_cmpeq_epi8(v, del));
    for (const char c : escaped_) {
      bad = _mm_or_si128(bad, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
    }
    const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(bad));
    if (hits != 0) {
      return k + static_cast<std::size_t>(__builtin_ctz(hits));
    }
  }
#endif
  // The tail under sixteen bytes, or the whole input without SSE2, is tested through plain_, which
  // agrees with the vector test.
  while (k < n && plain_[static_cast<unsigned char>(p[k])]) {
    ++k;
  }
  return k;
}

char* TextEncoder::encode_stored(char* o, const std::uint8_t* p, std::size_t n,
                                 std::uint8_t key) const {
  std::size_t k = 0;
#if defined(__SSE2__)
  // A block of sixteen decoded bytes is stored whole and kept up to its first byte that does not
  // stand for itself, which is stored from the table.
  const __m128i xkey = _mm_set1_epi8(static_cast<char>(key));
  const __m128i low = _mm_set1_epi8(0x1F);
  const __m128i del = _mm_set1_epi8(0x7F);
  while (k + 16 <= n) {
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), xkey);
    // Stored before it is tested: the plain bytes are already right, and the first bad one is
    // overwritten by its replacement, since o only moves by j.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
    __m128i bad = _mm_or_si128(_mm_andnot_si128(_mm_cmpgt_epi8(v, low), _mm_set1_epi8(-1)),
                               _mm_cmpeq_epi8(v, del));
    for (const char c : escaped_) {
      bad = _mm_or_si128(bad, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
    }
    const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(bad));
    if (hits == 0) {
      o += 16;
      k += 16;
      continue;
    }
    const std::size_t j = static_cast<std::size_t>(__builtin_ctz(hits));
    o += j;
    k += j;
    const Replacement& r = of_[static_cast<unsigned char>(p[k] ^ key)];
    // Copies all eight bytes of the Replacement and advances by size alone. The extra bytes, and
    // the sixteen-byte store, can reach past what is kept; this is the room kMaxGrowth and kSlack
    // describe.
    std::memcpy(o, r.bytes, 8);
    o += r.size;
    ++k;
  }
#endif
  // The tail, or everything without SSE2: XOR and look up each byte.
  for (; k < n; ++k) {
    const Replacement& r = of_[static_cast<unsigned char>(p[k] ^ key)];
    std::memcpy(o, r.bytes, 8);
    o += r.size;
  }
  return o;
}

void TextEncoder::append(std::string& out, std::string_view bytes) const {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  // Alternates a plain run copied whole with a run of lookups until the input is used up; empty
  // input appends nothing.
  while (n > 0) {
    const std::size_t k = plain_prefix(p, n);
    out.append(p, k);
    p += k;
    n -= k;
    // Up to the next byte that stands for itself, each from the table.
    while (n > 0 && !plain_[static_cast<unsigned char>(*p)]) {
      const Replacement& r = of_[static_cast<unsigned char>(*p)];
      out.append(r.bytes, r.size);
      ++p;
      --n;
    }
  }
}

}  // namespace brevix::exporter
