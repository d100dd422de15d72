// The decoding reader: every byte of the database passes through here, one at a time, out of a
// large in-memory buffer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "input/coding.h"
#include "input/layout.h"

namespace brevix {

class Reader {
 public:
  static constexpr std::size_t kBufferBytes = 1 << 20;
  // What the first refill behind a seek out of the buffer reads, at most.
  static constexpr std::size_t kSeekFillBytes = 64 << 10;

  // Opens a regular file for reading, named in UTF-8 (on Windows through the wide API); nullopt
  // when it cannot be opened or is no regular file. Tests choose small buffers to put buffer
  // ends everywhere.
  static std::optional<Reader> open_file(const std::string& path,
                                         std::size_t buffer_bytes = kBufferBytes);
  // Reads from a stream of `length` bytes that is open for reading; the reader closes it. Tests
  // hand it streams that fail on demand.
  static Reader from_stream(std::FILE* f, std::int64_t length,
                            std::size_t buffer_bytes = kBufferBytes);
  // Reads from bytes that the caller keeps alive for the reader's lifetime.
  static Reader from_memory(const std::uint8_t* data, std::size_t size);
  static Reader from_memory(const std::vector<std::uint8_t>& bytes) {
    return from_memory(bytes.data(), bytes.size());
  }

  Reader(Reader&&) noexcept;
  Reader& operator=(Reader&&) noexcept;
  ~Reader();

  // Offset of the byte most recently read. Every byte read or skipped adds one, also a read
  // that finds no byte, so past the end it goes on counting.
  std::int64_t i = 0;

  // The end-of-input indication: set only by a read that found no byte, cleared by rewind().
  bool eof() const { return eof_; }
  // Set when reading the database failed (not merely ended). The reader then delivers nothing
  // more, as at the end of the input; the indication stays set for the rest of the run.
  bool read_error() const { return read_error_; }

  // Reads one byte and undoes its coding; kEndOfInput when no byte is left.
  int get_cvt() {
    ++i;
    if (pos_ == end_ && !refill()) {
      eof_ = true;
      return kEndOfInput;
    }
    return coding::decode(*pos_++);
  }

  // Skips n bytes without decoding them; nothing when n is 0 or negative.
  void get_n(long n) {
    if (n > 0 && n <= end_ - pos_) {
      pos_ += n;  // the common case: the bytes are in the buffer
      i += n;
      return;
    }
    skip_across(n);
  }

  // 16-bit little-endian number of two decoded bytes, 0 to 65535.
  int get_2num() {
    int a = get_cvt();
    int b = get_cvt();
    return a + 256 * b;
  }

  // 32-bit little-endian file offset of four decoded bytes, two's complement.
  std::int32_t get_4addr() {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      v |= static_cast<std::uint32_t>(get_cvt()) << (8 * k);
    }
    return static_cast<std::int32_t>(v);
  }

  // The bytes that the buffer holds from the current position on, refilled when it is empty;
  // empty at the end of the input (which this does not indicate: only a read does).
  std::span<const std::uint8_t> buffered() {
    if (pos_ == end_) {
      refill();
    }
    return {pos_, static_cast<std::size_t>(end_ - pos_)};
  }
  // Consumes n of the bytes that buffered() returned, counting them in i.
  void consume(std::size_t n) {
    pos_ += n;
    i += static_cast<std::int64_t>(n);
  }

  // One plain byte, for the header; -1 when no byte is left. Does not count in i.
  int get_raw() {
    if (pos_ == end_ && !refill()) {
      eof_ = true;
      return -1;
    }
    return *pos_++;
  }

  // Back to offset 0; clears the end-of-input indication. Leaves i alone.
  void rewind();

  // Goes to any offset, so that the next read takes the byte there and makes i equal to it
  // (i is set to offset - 1). Clears the end-of-input indication; an offset at or beyond the
  // end leaves the next read to find no byte. Stays inside the buffer when it holds the offset.
  void seek(std::int64_t offset);

  // Length of the database in bytes.
  std::int64_t length() const;

 private:
  Reader() = default;
  bool refill();
  void skip_across(long n);  // get_n() beyond the buffered bytes

  std::FILE* file_ = nullptr;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t buffer_bytes_ = 0;
  // Bytes the next refill reads: after a seek out of the buffer a reading looks up one place
  // mostly (a target), so it starts small and grows fourfold with each refill behind it.
  std::size_t fill_bytes_ = 0;
  std::int64_t file_pos_ = 0;           // file offset of the byte behind the buffer's end
  const std::uint8_t* data_ = nullptr;  // memory source
  std::size_t size_ = 0;                // memory source
  std::int64_t length_ = 0;             // stream source
  const std::uint8_t* pos_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  bool eof_ = false;
  bool read_error_ = false;
  bool at_end_ = false;  // a read found the file's end at file_pos_: no read there again
};

}  // namespace brevix
