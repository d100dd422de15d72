#include "input/reader.h"

#include <sys/stat.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <algorithm>
#include <utility>

namespace brevix {

namespace {

// The status of a file by name or of an open one: whether it is a regular file, and its length.
// Windows' own stat holds a 32-bit length; its 64-bit form is asked for there. Names are UTF-8;
// Windows takes them through its wide API, so that a name outside the ANSI code page works.
#if defined(_WIN32)
using FileStatus = struct _stat64;
std::wstring wide(const char* utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring w(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), n);
  }
  w.resize(w.size() - 1);
  return w;
}
int path_status(const char* path, FileStatus* st) {
  return _wstat64(wide(path).c_str(), st);
}
int file_status(std::FILE* f, FileStatus* st) {
  return _fstat64(_fileno(f), st);
}
std::FILE* open_for_reading(const char* path) {
  return _wfopen(wide(path).c_str(), L"rb");
}
#else
using FileStatus = struct stat;
int path_status(const char* path, FileStatus* st) {
  return stat(path, st);
}
int file_status(std::FILE* f, FileStatus* st) {
  return fstat(fileno(f), st);
}
std::FILE* open_for_reading(const char* path) {
  return std::fopen(path, "rb");
}
#endif

bool is_regular_file(const char* path) {
  FileStatus st{};
  return path_status(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<Reader> Reader::open_file(const std::string& path, std::size_t buffer_bytes) {
  // Tested before opening: opening a FIFO would wait for a writer, a device could be anything.
  if (!is_regular_file(path.c_str())) {
    return std::nullopt;
  }
  std::FILE* f = open_for_reading(path.c_str());
  if (f == nullptr) {
    return std::nullopt;
  }
  // And again on what was opened, in case the name changed hands in between.
  FileStatus st{};
  if (file_status(f, &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    return std::nullopt;
  }
  return from_stream(f, st.st_size, buffer_bytes);
}

Reader Reader::from_stream(std::FILE* f, std::int64_t length, std::size_t buffer_bytes) {
  // The reader buffers for itself; the stream's own buffer would only copy twice.
  std::setvbuf(f, nullptr, _IONBF, 0);
  Reader r;
  r.file_ = f;
  r.length_ = length;
  r.buffer_bytes_ = std::max<std::size_t>(buffer_bytes, 1);
  r.buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(r.buffer_bytes_);
  r.fill_bytes_ = r.buffer_bytes_;
  r.pos_ = r.end_ = r.buffer_.get();
  return r;
}

Reader Reader::from_memory(const std::uint8_t* data, std::size_t size) {
  Reader r;
  r.data_ = data;
  r.size_ = size;
  r.pos_ = data;
  r.end_ = data + size;
  return r;
}

Reader::Reader(Reader&& other) noexcept {
  *this = std::move(other);
}

Reader& Reader::operator=(Reader&& other) noexcept {
  if (this != &other) {
    if (file_ != nullptr) {
      std::fclose(file_);
    }
    i = other.i;
    file_ = std::exchange(other.file_, nullptr);
    buffer_ = std::move(other.buffer_);
    buffer_bytes_ = other.buffer_bytes_;
    fill_bytes_ = other.fill_bytes_;
    file_pos_ = other.file_pos_;
    data_ = other.data_;
    size_ = other.size_;
    length_ = other.length_;
    pos_ = other.pos_;
    end_ = other.end_;
    eof_ = other.eof_;
    read_error_ = other.read_error_;
    at_end_ = other.at_end_;
  }
  return *this;
}

Reader::~Reader() {
  if (file_ != nullptr) {
    std::fclose(file_);
  }
}

bool Reader::refill() {
  if (file_ == nullptr) {
    return false;  // memory holds everything there is
  }
  if (read_error_ || at_end_) {
    return false;  // nothing is read behind a failed read, nor again at the end
  }
  std::size_t n = std::fread(buffer_.get(), 1, fill_bytes_, file_);
  fill_bytes_ = std::min(fill_bytes_ * 4, buffer_bytes_);
  if (std::ferror(file_)) {
    read_error_ = true;  // the bytes before the failure still count
  }
  if (n == 0) {
    // The buffer stays as it is: a seek back into it reads nothing again.
    at_end_ = true;
    return false;
  }
  pos_ = buffer_.get();
  end_ = pos_ + n;
  file_pos_ += static_cast<std::int64_t>(n);
  return n > 0;
}

void Reader::skip_across(long n) {
  while (n > 0) {
    if (pos_ == end_ && !refill()) {
      eof_ = true;
      i += n;  // a skip past the end still counts every byte
      return;
    }
    long take = std::min<long>(n, end_ - pos_);
    pos_ += take;
    i += take;
    n -= take;
  }
}

void Reader::rewind() {
  eof_ = false;
  if (file_ != nullptr) {
    std::fseek(file_, 0, SEEK_SET);
    at_end_ = false;
    pos_ = end_ = buffer_.get();
    file_pos_ = 0;
    fill_bytes_ = buffer_bytes_;
  } else {
    pos_ = data_;
    end_ = data_ + size_;
  }
}

void Reader::seek(std::int64_t offset) {
  eof_ = false;
  i = offset - 1;
  offset = std::max<std::int64_t>(offset, 0);
  if (file_ == nullptr) {
    pos_ = data_ + std::min<std::int64_t>(offset, static_cast<std::int64_t>(size_));
    end_ = data_ + size_;
    return;
  }
  const std::int64_t buffer_start = file_pos_ - (end_ - buffer_.get());
  if (offset >= buffer_start && offset < file_pos_) {
    pos_ = buffer_.get() + (offset - buffer_start);
    return;
  }
  // Offsets are 32-bit in the database, so they fit a long everywhere.
  std::fseek(file_, static_cast<long>(std::min<std::int64_t>(offset, 0x7FFFFFFF)), SEEK_SET);
  at_end_ = false;
  pos_ = end_ = buffer_.get();
  // Reading on from the buffer's end goes on at full size; a jump elsewhere starts small.
  fill_bytes_ = offset == file_pos_ ? buffer_bytes_ : std::min(kSeekFillBytes, buffer_bytes_);
  file_pos_ = offset;
}

std::int64_t Reader::length() const {
  return file_ == nullptr ? static_cast<std::int64_t>(size_) : length_;
}

}  // namespace brevix
