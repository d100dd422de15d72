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

namespace brevix {

class OutFile {
 public:
  OutFile() = default;
  // Creates or empties the file; a closed OutFile when that fails.
  static OutFile create(const std::string& path);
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
    if (s.size() <= kBufferBytes - fill_) {
      std::memcpy(buffer_.get() + fill_, s.data(), s.size());
      fill_ += s.size();
    } else {
      copy(reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), 0);
    }
  }
  // Writes database bytes with their coding undone.
  void put_decoded(std::span<const std::uint8_t> coded) {
    copy(coded.data(), coded.size(), kDecodeKey);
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
  void drain();
  // Copies n bytes XOR key into the buffer, draining it as it fills.
  void copy(const std::uint8_t* p, std::size_t n, std::uint8_t key) {
    while (n > 0) {
      if (fill_ == kBufferBytes) {
        drain();
      }
      const std::size_t m = std::min(n, kBufferBytes - fill_);
      char* dst = buffer_.get() + fill_;
      for (std::size_t k = 0; k < m; ++k) {
        dst[k] = static_cast<char>(p[k] ^ key);
      }
      fill_ += m;
      p += m;
      n -= m;
    }
  }

  std::FILE* file_ = nullptr;
  bool open_ = false;
  bool failed_ = false;
  std::unique_ptr<char[]> buffer_;
  std::size_t fill_ = 0;
  std::string memory_;  // memory file only
};

}  // namespace brevix
