#include "cli/out_file.h"

#include <utility>

namespace brevix {

OutFile OutFile::create(const std::string& path) {
  OutFile out;
  out.reopen(path);
  return out;
}

bool OutFile::reopen(const std::string& path) {
  close();
  failed_ = false;
  memory_.clear();
  file_ = std::fopen(path.c_str(), "wb");
  owned_ = true;
  if (file_ == nullptr) {
    return false;
  }
  std::setvbuf(file_, nullptr, _IONBF, 0);  // this class buffers for itself
  open_ = true;
  if (!buffer_) {
    buffer_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  }
  return true;
}

OutFile OutFile::memory() {
  OutFile out;
  out.open_ = true;
  out.buffer_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  return out;
}

OutFile OutFile::over(std::FILE* stream) {
  OutFile out;
  out.file_ = stream;
  out.owned_ = false;
  out.open_ = true;
  out.buffer_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  return out;
}

OutFile::OutFile(OutFile&& other) noexcept {
  *this = std::move(other);
}

OutFile& OutFile::operator=(OutFile&& other) noexcept {
  if (this != &other) {
    close();
    file_ = std::exchange(other.file_, nullptr);
    open_ = std::exchange(other.open_, false);
    failed_ = std::exchange(other.failed_, false);
    owned_ = std::exchange(other.owned_, true);
    buffer_ = std::move(other.buffer_);
    fill_ = std::exchange(other.fill_, 0);
    memory_ = std::move(other.memory_);
  }
  return *this;
}

OutFile::~OutFile() {
  close();
}

void OutFile::drain() {
  if (file_ != nullptr) {
    if (fill_ > 0 && std::fwrite(buffer_.get(), 1, fill_, file_) != fill_) {
      failed_ = true;
    }
  } else {
    memory_.append(buffer_.get(), fill_);
  }
  fill_ = 0;
}

void OutFile::write_through(std::string_view s) {
  if (file_ != nullptr) {
    if (std::fwrite(s.data(), 1, s.size(), file_) != s.size()) {
      failed_ = true;
    }
  } else {
    memory_.append(s);
  }
}

bool OutFile::flush() {
  if (!open_) {
    return !failed_;
  }
  drain();
  if (file_ != nullptr && std::fflush(file_) != 0) {
    failed_ = true;
  }
  return !failed_;
}

bool OutFile::close() {
  if (!open_) {
    return true;
  }
  bool ok = flush();
  if (file_ != nullptr && owned_ && std::fclose(file_) != 0) {
    ok = false;
  }
  file_ = nullptr;
  open_ = false;
  return ok;
}

const std::string& OutFile::contents() {
  if (open_ && file_ == nullptr) {
    drain();
  }
  return memory_;
}

}  // namespace brevix
