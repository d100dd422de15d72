// The text coding as it lies in the database, in one place: every byte behind the header is
// stored XOR the key, and in a text a stored line end or a stored space run (whose length is the
// next byte) stands out from the plain characters. Readers and writers find those two bytes here,
// a block of 64 bytes at a time (SSE2 compares folded into a bit mask, walked with count trailing
// zeros), and decode plain characters here, sixteen at a time. A portable scalar form gives the
// same results where SSE2 is missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "input/layout.h"

namespace brevix {

namespace coding {

// The stored form of the key, a line end and the first byte of a space run.
inline constexpr std::uint8_t kKey = kCodeKey;
inline constexpr std::uint8_t kStoredLineEnd = kLineEnd ^ kCodeKey;
inline constexpr std::uint8_t kStoredSpaceRun = kSpaceRun ^ kCodeKey;

inline constexpr int decode(std::uint8_t stored) {
  return stored ^ kKey;
}

// Bytes a block mask covers.
inline constexpr std::size_t kBlockBytes = 64;

// The event mask of a whole block: bit k set when p[k] is a stored line end or space run, for
// the 64 bytes at p, which must all be readable.
inline std::uint64_t event_mask64(const std::uint8_t* p) {
#if defined(__SSE2__)
  const __m128i line_end = _mm_set1_epi8(static_cast<char>(kStoredLineEnd));
  const __m128i space_run = _mm_set1_epi8(static_cast<char>(kStoredSpaceRun));
  const auto hits = [&](int k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(
               _mm_or_si128(_mm_cmpeq_epi8(v, line_end), _mm_cmpeq_epi8(v, space_run)))))
           << k;
  };
  return hits(0) | hits(16) | hits(32) | hits(48);
#else
  std::uint64_t mask = 0;
  for (std::size_t k = 0; k < kBlockBytes; ++k) {
    if (p[k] == kStoredLineEnd || p[k] == kStoredSpaceRun) {
      mask |= std::uint64_t{1} << k;
    }
  }
  return mask;
#endif
}

// Bit k set when p[k] is a stored line end or space run, for the n <= 64 bytes at p (no byte
// beyond p + n is read).
inline std::uint64_t event_mask(const std::uint8_t* p, std::size_t n) {
  if (n == kBlockBytes) {
    return event_mask64(p);
  }
  std::uint64_t mask = 0;
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128i line_end = _mm_set1_epi8(static_cast<char>(kStoredLineEnd));
  const __m128i space_run = _mm_set1_epi8(static_cast<char>(kStoredSpaceRun));
  for (; k + 16 <= n; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const unsigned hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, line_end), _mm_cmpeq_epi8(v, space_run))));
    mask |= static_cast<std::uint64_t>(hits) << k;
  }
#endif
  for (; k < n; ++k) {
    if (p[k] == kStoredLineEnd || p[k] == kStoredSpaceRun) {
      mask |= std::uint64_t{1} << k;
    }
  }
  return mask;
}

// Position of the lowest set bit of a mask that is not 0.
inline int lowest_bit(std::uint64_t mask) {
#if defined(__GNUC__)
  return __builtin_ctzll(mask);
#else
  int k = 0;
  while ((mask & 1) == 0) {
    mask >>= 1;
    ++k;
  }
  return k;
#endif
}

// Number of set bits of a mask, without the POPCNT instruction that SSE2 machines may lack.
inline int count_bits(std::uint64_t x) {
#if defined(__POPCNT__)
  return __builtin_popcountll(x);
#else
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
#endif
}

// Length of the prefix of the n stored bytes at p that holds neither a stored line end nor a
// stored space run: the plain characters a text loop takes one after another.
inline std::size_t plain_prefix(const std::uint8_t* p, std::size_t n) {
  std::size_t k = 0;
  for (; k < n; k += kBlockBytes) {
    const std::size_t block = n - k < kBlockBytes ? n - k : kBlockBytes;
    if (const std::uint64_t mask = event_mask(p + k, block); mask != 0) {
      return k + static_cast<std::size_t>(lowest_bit(mask));
    }
  }
  return n;
}

// Decodes the n stored bytes at src into dst; writes exactly n bytes.
inline char* decode_copy(char* dst, const std::uint8_t* src, std::size_t n) {
#if defined(__SSE2__)
  const __m128i key = _mm_set1_epi8(static_cast<char>(kKey));
  if (n >= 16) {
    // Whole blocks, the last one overlapping the one before.
    for (std::size_t k = 0; k + 16 < n; k += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), _mm_xor_si128(v, key));
    }
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 16), _mm_xor_si128(v, key));
    return dst + n;
  }
#endif
  if (n >= 8) {
    // 8-byte words, the last one overlapping the one before.
    constexpr std::uint64_t key8 = 0x0101010101010101ull * kKey;
    std::uint64_t w = 0;
    for (std::size_t k = 0; k + 8 < n; k += 8) {
      std::memcpy(&w, src + k, 8);
      w ^= key8;
      std::memcpy(dst + k, &w, 8);
    }
    std::memcpy(&w, src + n - 8, 8);
    w ^= key8;
    std::memcpy(dst + n - 8, &w, 8);
    return dst + n;
  }
  for (std::size_t k = 0; k < n; ++k) {
    dst[k] = static_cast<char>(src[k] ^ kKey);
  }
  return dst + n;
}

// Bytes that decode_copy_over() may read and write beyond the n it copies.
inline constexpr std::size_t kOverReach = 64;

// Decodes the n stored bytes at src into dst 64 bytes at a time, without a branch on n for runs
// up to 64 bytes (nearly every run between two events): it may read up to src + n + 63 and write
// up to dst + n + 63, so both must be valid there; the bytes beyond dst + n are left undefined.
inline char* decode_copy_over(char* dst, const std::uint8_t* src, std::size_t n) {
#if defined(__SSE2__)
  const __m128i key = _mm_set1_epi8(static_cast<char>(kKey));
  std::size_t k = 0;
  do {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), _mm_xor_si128(a, key));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k + 16), _mm_xor_si128(b, key));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k + 32), _mm_xor_si128(c, key));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k + 48), _mm_xor_si128(d, key));
    k += 64;
  } while (k < n);
  return dst + n;
#else
  return decode_copy(dst, src, n);
#endif
}

// Whether the text slot at last - 1 begins a space run, for text slots that begin at p (p is
// where a byte of the text or a space run begins, never a run's length byte). Only the stored
// space-run bytes right before last decide it: in an unbroken row of them the runs begin at the
// first, the third, the fifth, ... So a text can be stepped over without looking at its middle.
inline bool ends_in_space_run(const std::uint8_t* p, const std::uint8_t* last) {
  const std::uint8_t* q = last;
  while (q > p && q[-1] == kStoredSpaceRun) {
    --q;
  }
  return (last - q) % 2 == 1;
}

}  // namespace coding

using coding::plain_prefix;

}  // namespace brevix
