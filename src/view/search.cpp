/*
 * Finds a Needle in a guide a step at a time. Needle::make folds the typed text and picks its
 * longest run without breaks as the anchor. Search reads the raw database a piece at a time,
 * decoding and folding each piece, and finds the anchor there with find_anchor. Only a section
 * where the anchor lands is read as an entry and checked with find_in_section, which matches the
 * whole folded text line by line. step moves through four phases in order: the rest of the start's
 * own section, then a leg to one end of the guide, then a leg from the other end, then the own
 * section from its far end. The caller must keep calling step until it returns true.
 */
#include "view/search.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "input/coding.h"

namespace brevix::view {

namespace {

// Only ASCII A to Z are lowered, by adding 32 (for example 'Q' 81 becomes 'q' 113). Every other
// byte, including bytes of 0x80 and up, is returned as is, so folding never changes a text's
// length.
constexpr unsigned char fold(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// Each stored byte decoded and folded.
constexpr std::array<std::uint8_t, 256> kStoredFolded = [] {
  // Built at compile time by running each of the 256 stored values through coding::decode and
  // fold, so the scalar tail of decode_folded costs one lookup a byte.
  std::array<std::uint8_t, 256> t{};
  for (int s = 0; s < 256; ++s) {
    t[static_cast<std::size_t>(s)] =
        fold(static_cast<unsigned char>(coding::decode(static_cast<std::uint8_t>(s))));
  }
  return t;
}();


// These bytes end a word of the anchor. Needle::make splits the folded text on them.
bool is_break(unsigned char c) {
  return c == ' ' || c == kSpaceRun || c == 0;
}

// Stored bytes [p, p + n) decoded and folded into out, sixteen at a time where it can.
void decode_folded(std::uint8_t* out, const std::uint8_t* p, std::size_t n) {
  // Both loops share k. The vector loop stops at the first byte not covered by a whole block of
  // 16, and the table loop finishes from there: for n = 37, 32 bytes go by SSE and 5 by the table.
  std::size_t k = 0;
#if defined(__SSE2__)
  // This path decodes by XOR with coding::kKey, so it agrees with kStoredFolded only while
  // coding::decode is that same XOR.
  const __m128i key = _mm_set1_epi8(static_cast<char>(coding::kKey));
  const __m128i a = _mm_set1_epi8('A');
  const __m128i letters = _mm_set1_epi8(25);
  const __m128i lower = _mm_set1_epi8(0x20);
  for (; k + 16 <= n; k += 16) {
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), key);
    // A to Z: v - 'A' is at most 25, unsigned.
    const __m128i d = _mm_sub_epi8(v, a);
    // min_epu8(d, 25) == d exactly when d <= 25 unsigned. Bytes below 'A' wrap to large values and
    // fail. For 'C' (67), d = 2 and the lane is set; for 'a' (97), d = 32 and it is not.
    const __m128i upper = _mm_cmpeq_epi8(_mm_min_epu8(d, letters), d);
    // OR with 0x20 only in the set lanes lowers A to Z and leaves every other decoded byte
    // unchanged.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                     _mm_or_si128(v, _mm_and_si128(upper, lower)));
  }
#endif
  for (; k < n; ++k) {
    out[k] = kStoredFolded[p[k]];
  }
}

// The first place at or after `from` in [p, p + n) where the anchor begins, or n. Looks for
// its first and its last byte sixteen places at a time, and compares the rest where both are.
std::size_t find_anchor(const std::uint8_t* p, std::size_t n, std::size_t from,
                        std::string_view anchor) {
  const std::size_t m = anchor.size();
  // An empty anchor, or a piece shorter than the anchor, cannot hold a match. It returns n, the
  // same "none" as a failed search.
  if (m == 0 || n < m) {
    return n;
  }
  const auto* a = reinterpret_cast<const std::uint8_t*>(anchor.data());
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(static_cast<char>(a[0]));
  const __m128i last = _mm_set1_epi8(static_cast<char>(a[m - 1]));
  // b1 holds the bytes at starts i..i+15 and b2 the bytes m-1 further on, so a mask bit is set
  // only where both the first and the last anchor byte line up. The bound keeps b2's last byte
  // below n. For n = 40 and m = 5, i = 0 and i = 16 run, and i = 32 stops (52 > 40), leaving
  // starts 32..35 to the scalar loop.
  for (; i + m - 1 + 16 <= n; i += 16) {
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + m - 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(b1, first), _mm_cmpeq_epi8(b2, last))));
    while (mask != 0) {
      const auto bit = static_cast<std::size_t>(__builtin_ctz(mask));
      // The candidate is confirmed in full. Its bytes end at i+bit+m-1, which is at most i+15+m-1
      // and so below n.
      if (std::memcmp(p + i + bit, a, m) == 0) {
        return i + bit;
      }
      // Clears the lowest set bit, so candidates in a block are tried in ascending order and the
      // first match wins.
      mask &= mask - 1;
    }
  }
#endif
  // Finishes wherever the vector loop stopped. A `from` that is already too near the end gives n.
  for (; i + m <= n; ++i) {
    if (p[i] == a[0] && std::memcmp(p + i, a, m) == 0) {
      return i;
    }
  }
  return n;
}

}  // namespace

// text_ keeps the bytes as typed, and folded_ is the whole text with A to Z lowered. The anchor is
// the longest run of folded bytes without a break. For "Foo  barbaz" the runs are "foo" (3) and
// "barbaz" (6), so the anchor is "barbaz".
std::optional<Needle> Needle::make(std::string bytes) {
  Needle n;
  n.text_ = std::move(bytes);
  n.folded_.resize(n.text_.size());
  std::transform(n.text_.begin(), n.text_.end(), n.folded_.begin(),
                 [](char c) { return static_cast<char>(fold(static_cast<unsigned char>(c))); });
  std::size_t best = 0, best_len = 0;
  for (std::size_t k = 0; k < n.folded_.size();) {
    if (is_break(static_cast<unsigned char>(n.folded_[k]))) {
      ++k;
      continue;
    }
    std::size_t e = k;
    while (e < n.folded_.size() && !is_break(static_cast<unsigned char>(n.folded_[e]))) {
      ++e;
    }
    // The test is strictly longer, so the earliest of several equally long runs is kept.
    if (e - k > best_len) {
      best = k;
      best_len = e - k;
    }
    k = e;
  }
  // Zero only when every byte is a break, the empty text included.
  if (best_len == 0) {
    return std::nullopt;
  }
  n.anchor_ = n.folded_.substr(best, best_len);
  return n;
}

// Compares the whole folded text, spaces included, against the line folded byte by byte, and
// returns the byte where it begins or -1.
int Needle::find(const std::string& line, int from, bool forward) const {
  const int n = static_cast<int>(line.size());
  const int m = static_cast<int>(folded_.size());
  // A needle longer than the line cannot fit. This check also keeps p+k inside the line in at().
  if (m > n) {
    return -1;
  }
  const auto at = [&](int p) {
    for (int k = 0; k < m; ++k) {
      if (fold(static_cast<unsigned char>(line[static_cast<std::size_t>(p + k)])) !=
          static_cast<unsigned char>(folded_[static_cast<std::size_t>(k)])) {
        return false;
      }
    }
    return true;
  };
  if (forward) {
    // A negative `from` starts at 0. A `from` beyond n-m runs no round and gives -1.
    for (int p = std::max(from, 0); p <= n - m; ++p) {
      if (at(p)) {
        return p;
      }
    }
  } else {
    // `from` is clamped to the last place a whole match fits, so INT_MAX means the end of the
    // line. For a 10-byte line and a 3-byte needle, p starts at 7. A negative `from` gives -1.
    for (int p = std::min(from, n - m); p >= 0; --p) {
      if (at(p)) {
        return p;
      }
    }
  }
  return -1;
}

// line_of hides whether the section is a short entry (lines with text) or a long entry (plain
// strings). Only the start line uses from.col. Lines after it start at column 0 going forward, and
// lines before it start at INT_MAX (their end) going backward. The length is the folded text's
// size, which equals the bytes covered because folding keeps lengths.
std::optional<Match> find_in_section(const guide::Section& s, const Needle& needle, Spot from,
                                     bool forward) {
  const auto line_of = [&](std::size_t l) -> const std::string& {
    return s.is_short() ? s.short_entry().lines[l].text : s.long_entry().lines[l];
  };
  const int lines =
      static_cast<int>(s.is_short() ? s.short_entry().lines.size() : s.long_entry().lines.size());
  const int len = static_cast<int>(needle.folded().size());
  if (forward) {
    for (int l = std::max(from.line, 0); l < lines; ++l) {
      const int col = l == from.line ? from.col : 0;
      const int p = needle.find(line_of(static_cast<std::size_t>(l)), col, true);
      if (p >= 0) {
        return Match{{s.offset, l, p}, len};
      }
    }
  } else {
    // from.line INT_MAX clamps to the last line. An empty section gives -1 and no round.
    for (int l = std::min(from.line, lines - 1); l >= 0; --l) {
      const int col = l == from.line ? from.col : INT_MAX;
      const int p = needle.find(line_of(static_cast<std::size_t>(l)), col, false);
      if (p >= 0) {
        return Match{{s.offset, l, p}, len};
      }
    }
  }
  return std::nullopt;
}

// The search opens a reader of its own for the raw scan, while g_ reads sections as entries into
// read_.
Search::Search(guide::Guide& g, const SectionIndex& index, const Source& source, Needle needle,
               Spot from, bool forward, bool inclusive)
    : g_(g),
      index_(index),
      raw_(source.open_reader()),
      needle_(std::move(needle)),
      from_(from),
      forward_(forward),
      inclusive_(inclusive) {
  // The progress total runs from the first entry to the guide's end. It is at least 1, so
  // progress() never divides by zero.
  total_ = std::max<std::int64_t>(g_.length() - g_.first_entry(), 1);
}

// scanned_ counts only raw-scan bytes, so a running search can stay below 1. A finished search
// reports 1.
double Search::progress() const {
  return done() ? 1.0 : std::min(1.0, static_cast<double>(scanned_) / static_cast<double>(total_));
}

void Search::finish(std::optional<Match> m) {
  result_ = std::move(m);
  phase_ = Phase::done;
}

// The end of section k is the next section's offset, or the guide's length after the last one.
std::int64_t Search::section_end(std::size_t k) const {
  const auto& s = index_.sections();
  return k + 1 < s.size() ? s[k + 1] : g_.length();
}

// Only the around phase spends budget, so own_rest and own_start each finish within the call that
// reaches them. It returns false when the budget runs out in the middle of a leg.
bool Search::step(std::int64_t budget) {
  const auto& s = index_.sections();
  while (phase_ != Phase::done) {
    if (phase_ == Phase::own_rest) {
      // The rest of the start's own section first.
      g_.read_at(from_.offset, read_);
      if (read_.ok()) {
        Spot spot = from_;
        // Moving one byte away from the spot skips the match the person is on. Backward, col 0
        // becomes -1, which finds nothing on that line and goes on to the line before.
        if (!inclusive_) {
          spot.col += forward_ ? 1 : -1;
        }
        if (auto m = find_in_section(read_.section, needle_, spot, forward_)) {
          finish(m);
          return true;
        }
      }
      phase_ = Phase::around;
      legs_ = 0;
      // Setting both to 0 makes the around phase begin its first leg at once.
      end_k_ = k_ = 0;
      continue;
    }
    if (phase_ == Phase::around) {
      // above is the first section after the start's own one. below is the first section at or
      // past the start, so [0, below) lies strictly before it. Neither leg covers the own section.
      const auto above =
          static_cast<std::size_t>(std::upper_bound(s.begin(), s.end(), from_.offset) - s.begin());
      const auto below =
          static_cast<std::size_t>(std::lower_bound(s.begin(), s.end(), from_.offset) - s.begin());
      if (k_ >= end_k_) {
        // The current leg is done (or none has begun): begin the next one.
        if (legs_ == 2) {
          phase_ = Phase::own_start;
          continue;
        }
        ++legs_;
        // The first forward leg and the second backward leg run after the start; the other leg
        // runs before it. The second leg crosses the guide's end, hence wrapped_.
        const bool after = forward_ == (legs_ == 1);
        k_ = after ? above : 0;
        end_k_ = after ? s.size() : below;
        wrapped_ = legs_ == 2;
        at_ = forward_ ? (k_ < s.size() ? s[k_] : g_.length()) : 0;
        continue;
      }
      // The check comes after a leg is set up, so a call with no budget left returns false without
      // scanning.
      if (budget <= 0) {
        return false;
      }
      if (scan(budget)) {
        return true;
      }
      continue;
    }
    // Around the guide and back: the start's own section from its other end.
    g_.read_at(from_.offset, read_);
    std::optional<Match> m;
    if (read_.ok()) {
      m = find_in_section(
          read_.section, needle_,
          forward_ ? Spot{from_.offset, 0, 0} : Spot{from_.offset, INT_MAX, INT_MAX}, forward_);
    }
    wrapped_ = true;
    finish(m);
  }
  return true;
}

bool Search::scan(std::int64_t& budget) {
  return forward_ ? scan_forward(budget) : scan_backward(budget);
}

// piece_ only grows and is reused. Bytes are decoded straight from the reader's buffer. Reaching
// the end of the data leaves piece_len_ below what was wanted and still returns true. With no
// reader the result is false, and an empty range gives true with nothing loaded.
bool Search::load(std::int64_t a, std::int64_t b) {
  piece_len_ = 0;
  if (!raw_ || b <= a) {
    return raw_.has_value();
  }
  const auto want = static_cast<std::size_t>(b - a);
  if (want > piece_cap_) {
    // The new buffer is left uninitialised. Only the first piece_len_ bytes, all written by
    // decode_folded, are ever looked at.
    piece_ = std::make_unique_for_overwrite<std::uint8_t[]>(want);
    piece_cap_ = want;
  }
  raw_->seek(a);
  while (piece_len_ < want) {
    const std::span<const std::uint8_t> bytes = raw_->buffered();
    if (bytes.empty()) {
      break;
    }
    const std::size_t take = std::min(bytes.size(), want - piece_len_);
    decode_folded(piece_.get() + piece_len_, bytes.data(), take);
    piece_len_ += take;
    raw_->consume(take);
  }
  return !raw_->read_error();
}

// A section that cannot be read counts as having no match.
std::optional<Match> Search::verify(std::size_t k, bool forward) {
  const std::int64_t offset = index_.sections()[k];
  g_.read_at(offset, read_);
  if (!read_.ok()) {
    return std::nullopt;
  }
  return find_in_section(read_.section, needle_,
                         forward ? Spot{offset, 0, 0} : Spot{offset, INT_MAX, INT_MAX}, forward);
}

bool Search::scan_forward(std::int64_t& budget) {
  const auto& s = index_.sections();
  const std::string_view anchor = needle_.anchor();
  const std::int64_t leg_end = end_k_ < s.size() ? s[end_k_] : g_.length();
  while (k_ < end_k_ && budget > 0) {
    if (at_ >= leg_end) {
      k_ = end_k_;
      break;
    }
    const std::int64_t b = std::min(leg_end, at_ + piece_bytes_);
    const std::int64_t a = at_;
    // Each round loads anchor.size()-1 bytes past b, so an anchor that straddles b is still seen,
    // but only hits starting before b count. For pieces of 1000 and an anchor of 6, a = 0 loads
    // [0, 1005) and keeps hits at 0..999.
    if (!load(a, std::min(leg_end, b + static_cast<std::int64_t>(anchor.size()) - 1))) {
      finish(std::nullopt);
      return true;
    }
    // Budget and progress are charged b-a, not the overlap that is read again next round.
    scanned_ += b - a;
    budget -= b - a;
    at_ = b;
    std::size_t from = 0;
    while (true) {
      const std::size_t hit = find_anchor(piece_.get(), piece_len_, from, anchor);
      if (hit == piece_len_ || a + static_cast<std::int64_t>(hit) >= b) {
        break;
      }
      const std::int64_t p = a + static_cast<std::int64_t>(hit);
      const std::ptrdiff_t k = index_.section_at_or_below(p);
      // A hit before the first indexed section belongs to no section, so the search moves on one
      // byte.
      if (k < 0) {
        from = hit + 1;
        continue;
      }
      if (auto m = verify(static_cast<std::size_t>(k), true)) {
        finish(m);
        return true;
      }
      // Nothing in that section: go on behind it.
      const std::int64_t next = section_end(static_cast<std::size_t>(k));
      // k_ moves past the section just verified so it is not read again. If that section ends
      // beyond this piece, the scan jumps to its end. Otherwise the search resumes inside the
      // piece at the section's end: for a = 0 and a hit at 300 in a section spanning 250 to 400,
      // from becomes 400.
      k_ = static_cast<std::size_t>(k) + 1;
      if (next >= b) {
        at_ = next;
        break;
      }
      from = static_cast<std::size_t>(next - a);
    }
  }
  return false;
}

// The scan works in blocks of whole sections, from the top of what is left downward. Each block is
// scanned forward to collect sections with an anchor hit, then those sections are verified from
// the highest down, so the first match found is the last one before the start. Budget is charged
// for a whole block at once.
bool Search::scan_backward(std::int64_t& budget) {
  const auto& s = index_.sections();
  const std::string_view anchor = needle_.anchor();
  while (k_ < end_k_ && budget > 0) {
    // A block of whole sections below the top of what is left.
    const std::int64_t top = end_k_ < s.size() ? s[end_k_] : g_.length();
    auto kb = static_cast<std::size_t>(
        std::lower_bound(s.begin() + static_cast<std::ptrdiff_t>(k_),
                         s.begin() + static_cast<std::ptrdiff_t>(end_k_), top - 4 * piece_bytes_) -
        s.begin());
    // lower_bound returns end_k_ when the section below the top is longer than four pieces. The
    // clamp keeps at least that section in the block so each round makes progress.
    kb = std::min(kb, end_k_ - 1);
    hits_.clear();
    for (std::int64_t a = s[kb]; a < top; a += piece_bytes_) {
      const std::int64_t b = std::min(top, a + piece_bytes_);
      if (!load(a, std::min(top, b + static_cast<std::int64_t>(anchor.size()) - 1))) {
        finish(std::nullopt);
        return true;
      }
      for (std::size_t from = 0;;) {
        const std::size_t hit = find_anchor(piece_.get(), piece_len_, from, anchor);
        if (hit == piece_len_ || a + static_cast<std::int64_t>(hit) >= b) {
          break;
        }
        const std::ptrdiff_t k = index_.section_at_or_below(a + static_cast<std::int64_t>(hit));
        // Hits arrive in ascending byte order, so one section's hits are adjacent. Comparing with
        // the back alone lists each section once.
        if (k >= 0 && (hits_.empty() || hits_.back() != static_cast<std::size_t>(k))) {
          hits_.push_back(static_cast<std::size_t>(k));
        }
        from = hit + 1;
      }
    }
    scanned_ += top - s[kb];
    budget -= top - s[kb];
    for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
      if (auto m = verify(*it, false)) {
        finish(m);
        return true;
      }
    }
    // The block just verified is dropped from what is left.
    end_k_ = kb;
  }
  return false;
}

}  // namespace brevix::view
