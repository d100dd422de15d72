// An output file written through one large buffer. close() says whether every byte reached the
// file, so no lost write goes unnoticed. A memory file keeps everything in a string, for tests.
//
// A file is written under a temporary name in its own directory, created exclusively and never
// through a link, and takes its name only when it is complete: a link or a hard link standing
// under the name is replaced, never written through, and a run cut short leaves the earlier file
// of that name as it was. On Linux a file that takes its name when it is closed is written with
// no name at all, where the file system allows it, and linked under its name when complete (or,
// when a file stands there, under a temporary name that replaces it).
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
  // When a file takes its name: as soon as it is closed (each file of a conversion is complete
  // then), or when its owner gives it the name (a site puts all its files in place at once).
  enum class Naming { at_close, by_owner };

  OutFile() = default;
  // Creates the file under a temporary name beside `path`; a closed OutFile when that fails
  // (error() says why; a directory under the name is refused here, as it could never be
  // replaced). With `name_free` the caller knows that nothing lies under the name (it is in a
  // directory that the caller made or found empty), and the name is not looked up first.
  static OutFile create(const std::string& path, Naming naming = Naming::at_close,
                        bool name_free = false);
  // Closes this file (the result of close() is the caller's to learn first) and creates another
  // in its place, keeping the buffer. False when it cannot be created.
  bool reopen(const std::string& path, Naming naming = Naming::at_close, bool name_free = false);
  static OutFile memory();
  // Writes into a stream that stays open (standard output): close() flushes it, and says
  // whether every byte reached it, but leaves it open.
  static OutFile over(std::FILE* stream);

  OutFile(OutFile&&) noexcept;
  OutFile& operator=(OutFile&&) noexcept;
  // A file still open is discarded: its temporary file goes, the name keeps what it had.
  ~OutFile();

  bool is_open() const { return open_; }

  void put(char c) {
    if (fill_ == kBufferBytes) {
      drain();
    }
    buffer_[fill_++] = c;
  }
  void write(std::string_view s) {
    if (s.empty()) {
      return;  // its data may be null, which memcpy may not be given
    }
    // A large piece with nothing before it in the buffer goes straight through, uncopied.
    if (fill_ == 0 && s.size() >= kBufferBytes / 4) {
      write_through(s);
      return;
    }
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
  // Flushes and closes, and (Naming::at_close) gives the file its name, also after a failed
  // write: what was written then stands under the name. False if any write, the close or the
  // renaming failed. Closing a closed file returns true.
  bool close();
  // Closes and removes the temporary file; the name keeps what it had.
  void discard();
  // The system's error number of the first failure (creating, writing, closing, renaming).
  int error() const { return error_; }
  // The temporary name and the name; by_owner: renaming one to the other is the owner's.
  const std::string& temp_path() const { return temp_; }
  const std::string& path() const { return path_; }

  // Everything written to a memory file so far.
  const std::string& contents();

 private:
  static constexpr std::size_t kBufferBytes = 1 << 18;
  void drain();
  void write_through(std::string_view s);
  void failed(int error);
  int give_name();  // an unnamed file takes its name: 0, or the system's error number

  std::FILE* file_ = nullptr;
  bool open_ = false;
  bool failed_ = false;
  int error_ = 0;
  Naming naming_ = Naming::at_close;
  bool unnamed_ = false;  // written without any name until it takes its own (Linux)
  std::string path_;
  std::string temp_;
  bool owned_ = true;  // close() closes file_ (not a stream handed over by over())
  std::unique_ptr<char[]> buffer_;
  std::size_t fill_ = 0;
  std::string memory_;  // memory file only
};

}  // namespace brevix
