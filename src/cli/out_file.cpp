#include "cli/out_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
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

#if defined(O_TMPFILE)
// Linux can create a file with no name at all (O_TMPFILE) and give it its name when it is
// complete (linkat). Nothing half-written then ever has a name, whatever ends the process, and
// a name that is free costs one directory entry instead of two (a temporary name and a rename),
// which a conversion of thousands of files feels. The name is given through /proc/self/fd;
// without /proc, or on a file system without unnamed files, the temporary name is used.
int create_unnamed(const std::string& dir) {
  static const bool proc = ::access("/proc/self/fd", X_OK) == 0;
  if (!proc) {
    return -1;
  }
  return ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// Gives an unnamed file a name that must be free: 0, or the system's error number (EEXIST when
// anything stands there, a link included, which is never followed).
int link_unnamed(int fd, const std::string& name) {
  char proc[48];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}
#endif

}  // namespace

OutFile OutFile::create(const std::string& path, Naming naming, bool name_free) {
  OutFile out;
  out.reopen(path, naming, name_free);
  return out;
}

bool OutFile::reopen(const std::string& path, Naming naming, bool name_free) {
  close();
  failed_ = false;
  error_ = 0;
  memory_.clear();
  path_ = path;
  temp_.clear();
  naming_ = naming;
  // A directory under the name could never be replaced by the file.
  if (!name_free && file_kind(path) == FileKind::directory) {
    error_ = EISDIR;
    return false;
  }
  const std::string dir = split_database_arg(path).dir;
  int fd = -1;
  unnamed_ = false;
#if defined(O_TMPFILE)
  if (naming == Naming::at_close) {
    fd = create_unnamed(dir);
    unnamed_ = fd >= 0;
  }
#endif
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    temp_ = interrupt::temp_name(dir);
    fd = create_exclusive(temp_);
    if (fd < 0 && errno != EEXIST) {
      break;  // a name left by an earlier run of the same process number is merely skipped
    }
  }
  if (fd >= 0 && !unnamed_) {
    interrupt::settle(temp_);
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
  owned_ = true;
  if (file_ == nullptr) {
    error_ = errno;
#if defined(_WIN32)
    _close(fd);
#else
    ::close(fd);
#endif
    if (!unnamed_) {
      remove_name(temp_);
    }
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
    discard();
    file_ = std::exchange(other.file_, nullptr);
    open_ = std::exchange(other.open_, false);
    failed_ = std::exchange(other.failed_, false);
    error_ = std::exchange(other.error_, 0);
    naming_ = other.naming_;
    unnamed_ = std::exchange(other.unnamed_, false);
    path_ = std::move(other.path_);
    temp_ = std::move(other.temp_);
    owned_ = std::exchange(other.owned_, true);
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
  // A stream handed over (standard output) is neither closed nor named here.
  const bool on_disk = file_ != nullptr && owned_;
  if (on_disk && unnamed_) {
    // Named while its descriptor still stands for it.
    if (const int e = give_name(); e != 0) {
      if (ok) {
        failed(e);
      }
      ok = false;
    }
  }
  if (file_ != nullptr && owned_ && std::fclose(file_) != 0) {
    if (ok) {
      failed(errno);
    }
    ok = false;
  }
  file_ = nullptr;
  open_ = false;
  if (on_disk && !unnamed_ && naming_ == Naming::at_close) {
    if (const int e = replace_name(temp_, path_); e != 0) {
      if (ok) {
        failed(e);
      }
      remove_name(temp_);
      ok = false;
    }
    temp_.clear();
  }
  unnamed_ = false;
  return ok;
}

int OutFile::give_name() {
#if defined(O_TMPFILE)
  const int fd = fileno(file_);
  int e = link_unnamed(fd, path_);
  if (e != EEXIST) {
    return e;
  }
  // A file (or a link) stands under the name: the new one takes a temporary name beside it and
  // replaces it.
  const std::string dir = split_database_arg(path_).dir;
  for (int tries = 0; tries < 100 && e == EEXIST; ++tries) {
    temp_ = interrupt::temp_name(dir);
    e = link_unnamed(fd, temp_);
  }
  if (e == 0) {
    e = replace_name(temp_, path_);
    if (e != 0) {
      remove_name(temp_);
    }
  }
  temp_.clear();
  return e;
#else
  return EINVAL;  // there are no unnamed files here
#endif
}

void OutFile::discard() {
  if (!open_) {
    return;
  }
  if (file_ != nullptr && owned_) {
    std::fclose(file_);
    if (!unnamed_) {
      remove_name(temp_);  // an unnamed file is gone with its descriptor
    }
    temp_.clear();
  }
  file_ = nullptr;
  unnamed_ = false;
  open_ = false;
}

const std::string& OutFile::contents() {
  if (open_ && file_ == nullptr) {
    drain();
  }
  return memory_;
}

}  // namespace brevix
