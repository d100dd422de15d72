/*
 * Turns UTF-8 names into std::filesystem paths and back (through u8string on Windows, the plain
 * string elsewhere), and every other function here goes through them. On that base it classifies
 * what stands under a name, with or without following a link, and turns error numbers into the
 * short words of messages. It makes chains of directories, recording each one it created, and
 * renames, removes and opens files through the wide Windows API or the POSIX calls. Windows
 * failure codes are translated to errno values, so callers see one kind of number on every
 * platform.
 */
#include "cli/paths.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace brevix {

namespace fs = std::filesystem;

fs::path fs_path(std::string_view utf8) {
#if defined(_WIN32)
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
#else
  return fs::path(std::string(utf8));
#endif
}

std::string utf8_name(const fs::path& p) {
#if defined(_WIN32)
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
#else
  return p.string();
#endif
}

namespace {

// A lookup that failed with an error code yields type none, so a name that cannot be examined
// counts as missing, just like one that is not there.
FileKind kind_of(const fs::file_status& s) {
  switch (s.type()) {
    case fs::file_type::not_found:
    case fs::file_type::none:
      return FileKind::missing;
    case fs::file_type::regular:
      return FileKind::regular;
    case fs::file_type::directory:
      return FileKind::directory;
    case fs::file_type::symlink:
      return FileKind::symlink;
    default:
      return FileKind::other;
  }
}

#if defined(_WIN32)
// The system's error numbers of Windows in the words the C library uses for the same failure.
int errno_of(DWORD e) {
  // Any code not listed here comes out as EIO, so reason() still gives a readable line.
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    default:
      return EIO;
  }
}
#endif

}  // namespace

FileKind file_kind(const std::string& name) {
  std::error_code ec;
  // The error code is ignored on purpose: kind_of() turns a failed lookup into missing.
  return kind_of(fs::symlink_status(fs_path(name), ec));
}

FileKind target_kind(const std::string& name) {
  std::error_code ec;
  return kind_of(fs::status(fs_path(name), ec));
}

std::string reason(int error) {
  switch (error) {
    case ENOENT:
      return "no such file";
    case EISDIR:
      return "is a directory";
    case ENOTDIR:
      return "a part of the path is not a directory";
    case EACCES:
    case EPERM:
      return "permission denied";
    case ENOSPC:
      return "no space left on device";
    case EEXIST:
      return "a file of that name exists";
    case EROFS:
      return "read-only file system";
    case EFBIG:
      return "file too large";
    case ENAMETOOLONG:
      return "name too long";
    case EIO:
      return "input/output error";
    default:
      break;
  }
  std::string text = std::strerror(error);
  // Only a capital followed by a non-capital is lowered, so "No such file" becomes "no such file"
  // while a leading acronym such as "IO..." keeps its case.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || text[1] > 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

bool make_directories(const std::string& dir, std::vector<std::string>& made, std::string& why) {
  const fs::path whole = fs_path(dir);
  // The root ("/", "Z:\", a bare drive "Z:") is taken as it stands.
  fs::path at = whole.root_path();
  // For "out/a/" the parts are "out", "a" and an empty last part, and the directory is built up
  // one part at a time.
  for (const fs::path& part : whole.relative_path()) {
    at /= part;
    if (part.empty()) {
      continue;  // behind a final separator
    }
    std::error_code ec;
    const fs::file_status s = fs::status(at, ec);
    if (fs::is_directory(s)) {
      continue;
    }
    if (fs::exists(s)) {
      // The "exists" wording is used only when the obstacle is the requested directory itself,
      // which covers "out/a/": its parent_path() is "out/a" and its filename() is empty.
      if (at == whole || (at == whole.parent_path() && whole.filename().empty())) {
        why = "a file of that name exists";
      } else {
        why = std::string(1, '\'').append(utf8_name(at)).append("' is not a directory");
      }
      return false;
    }
    // When create_directory() fails, the status is checked again, so a directory that appeared in
    // the meantime is accepted; EIO is reported when no error number is left.
    if (!fs::create_directory(at, ec) && !fs::is_directory(fs::status(at, ec))) {
      why = reason(ec ? ec.value() : EIO);
      return false;
    }
    // Only directories this call created are recorded, from the shallowest to the deepest.
    made.push_back(utf8_name(at));
  }
  return true;
}

int replace_name(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  if (MoveFileExW(fs_path(from).c_str(), fs_path(to).c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
    return errno_of(GetLastError());
  }
  return 0;
#else
  // POSIX rename() replaces an existing target in one step, and a link standing under `to` is
  // replaced, not followed.
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
#endif
}

int remove_name(const std::string& name) {
#if defined(_WIN32)
  if (DeleteFileW(fs_path(name).c_str()) == 0) {
    return errno_of(GetLastError());
  }
  return 0;
#else
  return ::unlink(name.c_str()) == 0 ? 0 : errno;
#endif
}

void remove_empty_directory(const std::string& name) {
#if defined(_WIN32)
  // A failure is ignored, which is how a directory that is not empty stays in place.
  RemoveDirectoryW(fs_path(name).c_str());
#else
  ::rmdir(name.c_str());
#endif
}

int open_for_reading(const std::string& name) {
#if defined(_WIN32)
  const int fd = _wopen(fs_path(name).c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    return errno;
  }
  _close(fd);
#else
  // O_NONBLOCK keeps the open of a FIFO that has no writer from hanging; the descriptor is closed
  // at once, since only the outcome is needed.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return errno;
  }
  ::close(fd);
#endif
  return 0;
}

std::FILE* open_to_read(const std::string& name) {
#if defined(_WIN32)
  return _wfopen(fs_path(name).c_str(), L"rb");
#else
  return std::fopen(name.c_str(), "rb");
#endif
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  // When either name is missing, equivalent() sets ec, so both the result and ec are checked.
  return fs::equivalent(fs_path(a), fs_path(b), ec) && !ec;
}

}  // namespace brevix

namespace brevix {

bool same_entry(const std::string& a, const std::string& b) {
  const fs::path pa = fs_path(a);
  const fs::path pb = fs_path(b);
  std::string na = utf8_name(pa.filename());
  std::string nb = utf8_name(pb.filename());
#if defined(_WIN32)
  // Windows' names differ in letter case only for the eye.
  for (std::string* n : {&na, &nb}) {
    for (char& c : *n) {
      // Only ASCII letters are folded; any other byte must match exactly.
      c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
#endif
  // A missing `a` never counts as the same entry, even when both names match.
  if (na != nb || file_kind(a) == FileKind::missing) {
    return false;
  }
  const auto parent = [](const fs::path& p) {
    // A bare file name has an empty parent, which stands for the current directory.
    return p.parent_path().empty() ? std::string(".") : utf8_name(p.parent_path());
  };
  return same_file(parent(pa), parent(pb));
}

}  // namespace brevix
