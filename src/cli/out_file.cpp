#include "cli/out_file.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

#include "cli/command_line.h"
#include "cli/interrupt.h"
#include "cli/paths.h"

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace brevix {

namespace {

// Creates a file that did not exist, never through a link: the name is taken when anything at
// all stands there. A descriptor, or -1 with errno set.
int create_exclusive(const std::string& name) {
#if defined(_WIN32)
  return _wopen(fs_path(name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
#else
  return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
}

}  // namespace

OutFile OutFile::create(const std::string& path, Naming naming) {
  OutFile out;
  out.reopen(path, naming);
  return out;
}

bool OutFile::reopen(const std::string& path, Naming naming) {
  close();
  failed_ = false;
  error_ = 0;
  memory_.clear();
  path_ = path;
  temp_.clear();
  naming_ = naming;
  // A directory under the name could never be replaced by the file.
  if (file_kind(path) == FileKind::directory) {
    error_ = EISDIR;
    return false;
  }
  const std::string dir = split_database_arg(path).dir;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    temp_ = interrupt::temp_name(dir);
    fd = create_exclusive(temp_);
    if (fd < 0 && errno != EEXIST) {
      break;  // a name left by an earlier run of the same process number is merely skipped
    }
  }
  if (fd < 0) {
    error_ = errno;
    temp_.clear();
    return false;
  }
#if defined(_WIN32)
  file_ = _fdopen(fd, "wb");
#else
  file_ = fdopen(fd, "wb");
#endif
  if (file_ == nullptr) {
    error_ = errno;
#if defined(_WIN32)
    _close(fd);
#else
    ::close(fd);
#endif
    remove_name(temp_);
    temp_.clear();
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

OutFile::OutFile(OutFile&& other) noexcept {
  *this = std::move(other);
}

OutFile& OutFile::operator=(OutFile&& other) noexcept {
  if (this != &other) {
    discard();
    file_ = std::exchange(other.file_, nullptr);
    open_ = std::exchange(other.open_, false);
    failed_ = std::exchange(other.failed_, false);
    error_ = std::exchange(other.error_, 0);
    naming_ = other.naming_;
    path_ = std::move(other.path_);
    temp_ = std::move(other.temp_);
    buffer_ = std::move(other.buffer_);
    fill_ = std::exchange(other.fill_, 0);
    memory_ = std::move(other.memory_);
  }
  return *this;
}

OutFile::~OutFile() {
  discard();
}

void OutFile::failed(int error) {
  if (!failed_) {
    error_ = error;
  }
  failed_ = true;
}

void OutFile::drain() {
  if (file_ != nullptr) {
    if (fill_ > 0 && std::fwrite(buffer_.get(), 1, fill_, file_) != fill_) {
      failed(errno);
    }
  } else {
    memory_.append(buffer_.get(), fill_);
  }
  fill_ = 0;
}

void OutFile::write_through(std::string_view s) {
  if (file_ != nullptr) {
    if (std::fwrite(s.data(), 1, s.size(), file_) != s.size()) {
      failed(errno);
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
    failed(errno);
  }
  return !failed_;
}

bool OutFile::close() {
  if (!open_) {
    return true;
  }
  bool ok = flush();
  if (file_ != nullptr && std::fclose(file_) != 0) {
    if (ok) {
      failed(errno);
    }
    ok = false;
  }
  const bool on_disk = file_ != nullptr;
  file_ = nullptr;
  open_ = false;
  if (on_disk && naming_ == Naming::at_close) {
    if (const int e = replace_name(temp_, path_); e != 0) {
      if (ok) {
        failed(e);
      }
      remove_name(temp_);
      ok = false;
    }
    temp_.clear();
  }
  return ok;
}

void OutFile::discard() {
  if (!open_) {
    return;
  }
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
    remove_name(temp_);
    temp_.clear();
  }
  open_ = false;
}

const std::string& OutFile::contents() {
  if (open_ && file_ == nullptr) {
    drain();
  }
  return memory_;
}

}  // namespace brevix
