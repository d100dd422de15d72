// Helpers shared by the tests: console capture, in-memory runs of the passes, and runs of the
// real brevix binary in a fresh temporary directory.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "guide_builder.h"

namespace brevix::testing {

using build::Bytes;

// A console that writes into memory.
class Captured {
 public:
  Captured() { f_ = open_memstream(&buf_, &len_); }
  ~Captured() {
    std::fclose(f_);
    std::free(buf_);
  }
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;
  std::FILE* file() { return f_; }
  std::string text() {
    std::fflush(f_);
    return std::string(buf_, len_);
  }

 private:
  char* buf_ = nullptr;
  std::size_t len_ = 0;
  std::FILE* f_;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary);
  f << bytes;
}

inline std::string as_string(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// A fresh directory, removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brevix-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct RunResult {
  std::string console;
  int status = -1;
  std::map<std::string, std::string> files;  // every file in the directory afterwards
};

// Every regular file (and symlink, by name, with the contents it leads to) in a directory.
inline std::map<std::string, std::string> list_files(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::error_code ec;
    if (e.is_regular_file(ec)) {
      files[e.path().filename().string()] = read_file(e.path());
    } else if (e.is_symlink(ec)) {
      files[e.path().filename().string()] = "<symlink>";
    }
  }
  return files;
}

// Runs the real brevix binary with `args` in `dir`; standard output is captured, or goes to
// `stdout_path` when one is given. A run that hangs is ended after 20 seconds.
inline RunResult run_brevix_in(const std::filesystem::path& dir,
                               const std::vector<std::string>& args,
                               const std::string& stdout_path = "") {
  const std::filesystem::path out = dir.parent_path() / (dir.filename().string() + ".stdout");
  pid_t pid = fork();
  if (pid == 0) {
    alarm(20);
    if (chdir(dir.c_str()) != 0) {
      _exit(127);
    }
    int fd = open(stdout_path.empty() ? out.c_str() : stdout_path.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(BREVIX_EXE));
    for (const auto& a : args) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    execv(BREVIX_EXE, argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  RunResult r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (stdout_path.empty()) {
    r.console = read_file(out);
    std::filesystem::remove(out);
  }
  r.files = list_files(dir);
  return r;
}

// What a run of a binary printed and how it ended (128 + n: ended by signal n).
struct ExeRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `exe` with `args` in `dir`, standard output and error captured, or standard output going
// to `stdout_path` when one is given. With `file_size_limit` at 0 or more, a write that would
// make any file larger fails (as on a full disk, with "file too large"). A run that hangs is
// ended after 60 seconds.
inline ExeRun run_exe(const char* exe, const std::filesystem::path& dir,
                      const std::vector<std::string>& args, const std::string& stdout_path = "",
                      long long file_size_limit = -1) {
  const std::filesystem::path out = dir.parent_path() / (dir.filename().string() + ".out");
  const std::filesystem::path err = dir.parent_path() / (dir.filename().string() + ".err");
  pid_t pid = fork();
  if (pid == 0) {
    alarm(60);
    if (chdir(dir.c_str()) != 0) {
      _exit(127);
    }
    int fo = open(stdout_path.empty() ? out.c_str() : stdout_path.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fo, 1);
    dup2(fe, 2);
    close(fo);
    close(fe);
    if (file_size_limit >= 0) {
      signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
      const rlimit limit{static_cast<rlim_t>(file_size_limit),
                         static_cast<rlim_t>(file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(exe)};
    for (const auto& a : args) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    execv(exe, argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ExeRun r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (stdout_path.empty()) {
    r.out = read_file(out);
  }
  r.err = read_file(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

// Everything below a directory, by path relative to it: a file's bytes, "-> target" for a
// link, "<dir>" for a directory.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> all;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(root, ec))) {
    return all;
  }
  for (auto e = fs::recursive_directory_iterator(root); e != fs::recursive_directory_iterator();
       ++e) {
    const std::string rel = fs::relative(e->path(), root).generic_string();
    if (e->is_symlink()) {
      all[rel] = "-> " + fs::read_symlink(e->path()).string();
    } else if (e->is_directory()) {
      all[rel] = "<dir>";
    } else {
      all[rel] = read_file(e->path());
    }
  }
  return all;
}

// A file system of a few pages, mounted for one test, to run out of space on: a tmpfs of
// `pages` pages of 4 KiB, less `filler` pages taken by a file .filler at its root. Only root may
// mount one, and a container may forbid it even so: where it cannot be mounted, mounted() is
// false and the caller skips (saying why).
class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& at, int pages, int filler = 0) : at_(at) {
    std::filesystem::create_directories(at);
    const std::string size = "size=" + std::to_string(pages * 4096);
    mounted_ = mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) == 0;
    if (mounted_ && filler > 0) {
      write_file(at / ".filler", std::string(static_cast<std::size_t>(filler) * 4096, 'f'));
    }
  }
  ~SmallDisk() {
    if (mounted_) {
      umount2(at_.c_str(), MNT_DETACH);
    }
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

// Writes the database as `db_name` into a fresh directory and runs brevix there.
inline RunResult run_brevix(const Bytes& db, const std::string& db_name,
                            const std::vector<std::string>& args) {
  TempDir dir;
  write_file(dir.path() / db_name, as_string(db));
  return run_brevix_in(dir.path(), args);
}

// The banner that opens every run.
inline std::string banner() {
  return "\nBrevix, from the Brevix project\n"
         "Guide database to source converter, release 2026-12-12 - "
         "free software, without warranty\n"
         "Written by the Brevix developers\n" +
         std::string(70, '\xC4') + "\n\n";
}

}  // namespace brevix::testing

#include "convert/boundary_scan.h"
#include "convert/error_report.h"
#include "convert/menu_pass.h"

namespace brevix::testing {

// The boundary scan (and, when asked, the menu pass) over a database in memory, with the
// console, the error report and the two output files captured.
struct FrontRun {
  Error error = Error::none;
  std::string console;  // including the error report, if any
  std::vector<std::int64_t> addr;
  int menu_file_count = 0;
  std::string menu;
  std::string batch;
};

inline FrontRun run_front(const Bytes& db, bool with_menu_pass, const std::string& base = "GUIDE") {
  RunState st{Reader::from_memory(db), base};
  Captured console;
  Console con{console.file()};
  OutFile menu = OutFile::memory();
  OutFile batch = OutFile::memory();
  FrontRun r;
  r.error = boundary_scan(st, con);
  if (r.error == Error::none && with_menu_pass) {
    r.error = menu_pass(st, menu, batch, con);
  }
  if (r.error != Error::none) {
    report_error(r.error, st, con);
  }
  r.console = console.text();
  r.addr = st.addr;
  r.menu_file_count = st.menu_file_count;
  r.menu = menu.contents();
  r.batch = batch.contents();
  return r;
}

// A 4-byte little-endian offset as decoded bytes, for raw().
inline std::string le32(std::int32_t v) {
  std::string s;
  for (int k = 0; k < 4; ++k) {
    s += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xFF);
  }
  return s;
}

// A long entry without see-also block that ends exactly at `end`, to fill a range.
inline void fill_until(build::GuideBuilder& g, std::int32_t end) {
  const int size = end - g.offset() - 26;
  std::string text(static_cast<std::size_t>(size - 1), 'f');
  text += '\0';
  g.long_entry(text);
}

}  // namespace brevix::testing
