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

#include "input/coding.h"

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
  // Writes into a stream that stays open (standard output): close() flushes it, and says
  // whether every byte reached it, but leaves it open.
  static OutFile over(std::FILE* stream);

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

  // Writes, decoded, the stored bytes from p on up to a stored line end, a stored space run or
  // `last`, and returns where it stopped; it may stop early when the buffer is full.
  const std::uint8_t* put_plain(const std::uint8_t* p, const std::uint8_t* last) {
    std::size_t n = coding::plain_prefix(p, static_cast<std::size_t>(last - p));
    if (n > kBufferBytes - fill_) {
      drain();
      n = std::min(n, kBufferBytes);
    }
    coding::decode_copy(buffer_.get() + fill_, p, n);
    fill_ += n;
    return p + n;
  }

  // Room for n bytes (at most the buffer's size) to be written at the returned place, handed
  // back with commit(); writing out what the buffer holds first when it has less room.
  char* reserve(std::size_t n) {
    if (n > kBufferBytes - fill_) {
      drain();
    }
    return buffer_.get() + fill_;
  }
  // Keeps what was written from reserve()'s place up to end.
  void commit(char* end) { fill_ = static_cast<std::size_t>(end - buffer_.get()); }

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
  void drain();
  void write_through(std::string_view s);

  std::FILE* file_ = nullptr;
  bool open_ = false;
  bool failed_ = false;
  bool owned_ = true;  // close() closes file_
  std::unique_ptr<char[]> buffer_;
  std::size_t fill_ = 0;
  std::string memory_;  // memory file only
};

}  // namespace brevix
