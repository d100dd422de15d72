// An output file written through one large buffer. close() says whether every byte reached the
// file, so no lost write goes unnoticed. A memory file keeps everything in a string, for tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevix {

class OutFile {
 public:
  OutFile() = default;
  // Creates or empties the file; a closed OutFile when that fails.
  static OutFile create(const std::string& path);
  // Closes this file (the result of close() is the caller's to learn first) and creates or
  // empties another in its place, keeping the buffer. False when it cannot be created.
  bool reopen(const std::string& path);
  static OutFile memory();

  OutFile(OutFile&&) noexcept;
  OutFile& operator=(OutFile&&) noexcept;
  ~OutFile();  // closes without reporting; call close() to learn of write errors

  bool is_open() const { return open_; }

  void put(char c) {
    if (fill_ == kBufferBytes) {
      drain();
    }
    buffer_[fill_++] = c;
  }
  void write(std::string_view s) {
    if (s.size() > kBufferBytes - fill_) {
      drain();
      if (s.size() > kBufferBytes) {
        write_through(s);
        return;
      }
    }
    std::memcpy(buffer_.get() + fill_, s.data(), s.size());
    fill_ += s.size();
  }

  // Writes, decoded, the stored bytes from p on up to a coded line end, a coded space run or
  // `last`, and returns where it stopped; it may stop early when the buffer is full.
  const std::uint8_t* put_plain(const std::uint8_t* p, const std::uint8_t* last) {
    constexpr std::uint8_t kCodedLineEnd = 0x00 ^ kDecodeKey;
    constexpr std::uint8_t kCodedSpaceRun = 0xFF ^ kDecodeKey;
    if (kBufferBytes - fill_ < kSlack + static_cast<std::size_t>(last - p)) {
      drain();
      if (static_cast<std::size_t>(last - p) > kBufferBytes - kSlack) {
        last = p + (kBufferBytes - kSlack);
      }
    }
    char* dst = buffer_.get() + fill_;
#if defined(__SSE2__)
    // Sixteen bytes at a time: decode and store them all, then keep those before the first
    // line end or space run.
    const __m128i key = _mm_set1_epi8(static_cast<char>(kDecodeKey));
    const __m128i line_end = _mm_set1_epi8(static_cast<char>(kCodedLineEnd));
    const __m128i space_run = _mm_set1_epi8(static_cast<char>(kCodedSpaceRun));
    while (last - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_xor_si128(v, key));
      const int hits = _mm_movemask_epi8(
          _mm_or_si128(_mm_cmpeq_epi8(v, line_end), _mm_cmpeq_epi8(v, space_run)));
      if (hits != 0) {
        const int n = __builtin_ctz(static_cast<unsigned>(hits));
        fill_ = static_cast<std::size_t>(dst + n - buffer_.get());
        return p + n;
      }
      p += 16;
      dst += 16;
    }
#endif
    while (p < last && *p != kCodedLineEnd && *p != kCodedSpaceRun) {
      *dst++ = static_cast<char>(*p++ ^ kDecodeKey);
    }
    fill_ = static_cast<std::size_t>(dst - buffer_.get());
    return p;
  }

  void spaces(int n) {
    if (n < 0) {
      return;
    }
    if (static_cast<std::size_t>(n) > kBufferBytes - fill_) {
      drain();
    }
    std::memset(buffer_.get() + fill_, ' ', static_cast<std::size_t>(n));  // n is at most 255
    fill_ += static_cast<std::size_t>(n);
  }

  // Writes out the buffer; false if any write so far failed.
  bool flush();
  // Flushes and closes; false if any write failed or the close failed. Closing a closed file
  // returns true.
  bool close();

  // Everything written to a memory file so far.
  const std::string& contents();

 private:
  static constexpr std::size_t kBufferBytes = 1 << 18;
  static constexpr std::uint8_t kDecodeKey = 0x1A;  // the database's coding key
  static constexpr std::size_t kSlack = 64;         // room put_plain keeps free
  void drain();
  void write_through(std::string_view s);

  std::FILE* file_ = nullptr;
  bool open_ = false;
  bool failed_ = false;
  std::unique_ptr<char[]> buffer_;
  std::size_t fill_ = 0;
  std::string memory_;  // memory file only
};

}  // namespace brevix
