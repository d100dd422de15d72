// Throughput benchmark. Generates a synthetic guide once (kept in the work directory for later
// runs), then times the contenders over several rounds, one after another in each round, after
// one warm-up round that is not counted:
//   A  a whole brevix conversion into a fresh directory
//   B  copying the database into a fresh directory with cp
//   C  the floor of any conversion that reads the database twice: in this process, reading it
//      twice through a 1 MiB buffer, decoding every byte, and writing it once in 256 KiB writes
//      into a fresh directory
//   D  the same floor, writing the decoded bytes into as many files of the same sizes as A wrote
//      in its latest round: what creating the conversion's files adds to the floor
//   H  the HTML edition: brevix-html writing the site of the same guide into a fresh directory
//      (when brevix-html lies beside bench)
//   J, M, T  the other reading editions: brevix-export writing the guide's JSON, Markdown and
//      plain text into a fresh directory (when brevix-export lies beside bench)
// Prints the median of each, A's throughput, the ratios of A to the others, A's peak memory and
// processor time (user and system); for each edition, its ratio to A, its processor time and
// its peak memory.
// Every round works in a directory of its own that the benchmark creates and removes; nothing
// else is ever removed.
//
//   bench [--size 200M] [--seed 1] [--rounds 5] [--dir DIR] [--brevix PATH]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "size_arg.h"

namespace fs = std::filesystem;

namespace {

// What a run of a contender gives, or why it failed.
struct Timing {
  double seconds = 0;
  long peak_kib = 0;       // peak resident memory of a child process; 0 in this process
  double cpu_seconds = 0;  // user and system time of a child process; 0 in this process
  std::string error;       // empty when the run succeeded
};

Timing failure(std::string what) {
  Timing t;
  t.error = std::move(what);
  return t;
}

std::string errno_text() {
  return std::strerror(errno);
}

// Runs args in dir with standard output discarded: wall time and peak resident memory.
Timing run_child(const fs::path& dir, const std::vector<std::string>& args) {
  std::fflush(stdout);
  std::vector<char*> argv;
  for (const auto& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    return failure("cannot start " + args[0] + ": " + errno_text());
  }
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout)) {
      _exit(127);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      return failure("cannot wait for " + args[0] + ": " + errno_text());
    }
  }
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status)) {
    return failure(args[0] + " was ended by signal " + std::to_string(WTERMSIG(status)));
  }
  if (WEXITSTATUS(status) == 127) {
    return failure("cannot run " + args[0]);
  }
  if (WEXITSTATUS(status) != 0) {
    return failure(args[0] + " failed with exit status " + std::to_string(WEXITSTATUS(status)));
  }
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return {std::chrono::duration<double>(end - start).count(),
          usage.ru_maxrss,
          seconds(usage.ru_utime) + seconds(usage.ru_stime),
          {}};
}

// Output files of given sizes, filled one after another in writes of at most 256 KiB.
class FileSequence {
 public:
  FileSequence(const fs::path& dir, std::vector<std::uintmax_t> sizes)
      : dir_(dir), sizes_(std::move(sizes)) {}
  ~FileSequence() { close_current(); }
  FileSequence(const FileSequence&) = delete;
  FileSequence& operator=(const FileSequence&) = delete;

  bool done() const { return next_ == sizes_.size() && fd_ < 0; }
  // Writes up to n bytes into the files; false, with error set, when that fails.
  bool write(const unsigned char* data, std::size_t n) {
    constexpr std::size_t kWriteBytes = 1 << 18;
    while (n > 0 && !done()) {
      if (fd_ < 0) {
        std::string file = "F";  // built in two steps: GCC 12 warns of "F" + to_string
        file += std::to_string(next_);
        name_ = dir_ / file;
        left_ = sizes_[next_++];
        fd_ = open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd_ < 0) {
          error = "cannot create '" + name_.string() + "': " + errno_text();
          return false;
        }
      }
      const std::size_t part = std::min<std::uintmax_t>({n, kWriteBytes, left_});
      if (part > 0 && ::write(fd_, data, part) != static_cast<ssize_t>(part)) {
        error = "cannot write '" + name_.string() + "': " + errno_text();
        return false;
      }
      data += part;
      n -= part;
      left_ -= part;
      if (left_ == 0 && !close_current()) {
        return false;
      }
    }
    return true;
  }
  std::string error;

 private:
  bool close_current() {
    if (fd_ < 0) {
      return true;
    }
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    if (!ok && error.empty()) {
      error = "cannot write '" + name_.string() + "': " + errno_text();
    }
    return ok;
  }

  fs::path dir_;
  std::vector<std::uintmax_t> sizes_;
  std::size_t next_ = 0;
  int fd_ = -1;
  std::uintmax_t left_ = 0;
  fs::path name_;
};

// The floor: reads db twice through a 1 MiB buffer, decoding every byte, and writes the decoded
// bytes of the second reading in writes of at most 256 KiB into new files of the given sizes in
// dir (the last buffer again when they hold more than the database).
Timing run_floor(const fs::path& dir, const fs::path& db, std::vector<std::uintmax_t> sizes) {
  constexpr std::size_t kReadBytes = 1 << 20;
  constexpr std::uint64_t kKey8 = 0x1A1A1A1A1A1A1A1Aull;  // the coding key in every byte
  // Words, so that decoding takes eight bytes at a time, as any decoder would.
  const auto words = std::make_unique<std::uint64_t[]>(kReadBytes / 8);
  auto* const buffer = reinterpret_cast<unsigned char*>(words.get());
  const auto start = std::chrono::steady_clock::now();
  const int in = open(db.c_str(), O_RDONLY);
  if (in < 0) {
    return failure("cannot read '" + db.string() + "': " + errno_text());
  }
  std::string error;
  ssize_t n = 0;
  unsigned sum = 0;  // keeps the decoding from being optimised away
  {
    FileSequence out(dir, std::move(sizes));
    for (int pass = 0; pass < 2 && error.empty(); ++pass) {
      if (lseek(in, 0, SEEK_SET) != 0) {
        error = "cannot rewind '" + db.string() + "'";
        break;
      }
      for (;;) {
        n = read(in, buffer, kReadBytes);
        if (n < 0) {
          error = "cannot read '" + db.string() + "': " + errno_text();
          break;
        }
        if (n == 0) {
          break;
        }
        for (ssize_t k = 0; k < (n + 7) / 8; ++k) {
          words[k] ^= kKey8;  // the bytes behind the last one read are decoded too, unused
        }
        sum += buffer[0];
        if (pass == 1 && !out.write(buffer, static_cast<std::size_t>(n))) {
          error = out.error;
          break;
        }
      }
    }
    while (error.empty() && !out.done()) {
      if (!out.write(buffer, kReadBytes)) {
        error = out.error;
      }
    }
  }
  close(in);
  const auto end = std::chrono::steady_clock::now();
  if (!error.empty()) {
    return failure(error);
  }
  if (sum == 1) {
    std::fflush(stdout);  // never true in practice; only uses the sum
  }
  return {std::chrono::duration<double>(end - start).count(), 0, 0, {}};
}

// A contender: its letter, what it is, and how it runs in a fresh directory of its own.
struct Contender {
  const char* letter;
  const char* label;
  std::function<Timing(const fs::path& dir)> run;
};

// A fresh directory for one run, made by this process under the work directory and removed
// with what the run left in it.
class RoundDir {
 public:
  explicit RoundDir(const fs::path& work) {
    std::string tmpl = (work / "round-XXXXXX").string();
    if (mkdtemp(tmpl.data()) != nullptr) {
      path_ = tmpl;
    }
  }
  ~RoundDir() {
    if (!path_.empty()) {
      std::error_code ec;
      fs::remove_all(path_, ec);
    }
  }
  RoundDir(const RoundDir&) = delete;
  RoundDir& operator=(const RoundDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int usage() {
  std::fprintf(
      stderr,
      "usage: bench [--size N[K|M|G]] [--seed N] [--rounds N] [--dir DIR] [--brevix PATH]\n"
      "  --size    size of the synthetic guide, at most 2G (default 200M)\n"
      "  --seed    which guide of that size (default 1)\n"
      "  --rounds  timed rounds after the warm-up, 1 to 1000 (default 5)\n"
      "  --dir     work directory, created when missing (default bench-work)\n"
      "  --brevix  the brevix binary to time (default: the one beside bench)\n");
  return 2;
}

// The directory this program lies in, however it was started (also through PATH).
std::optional<fs::path> own_directory(const char* argv0) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    return self.parent_path();
  }
  if (std::strchr(argv0, '/') != nullptr) {
    return fs::absolute(argv0, ec).parent_path();
  }
  return std::nullopt;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  return 1;
}

int bench(int argc, char** argv) {
  long long size = 200LL << 20;
  unsigned long long seed = 1;
  int rounds = 5;
  fs::path work = "bench-work";
  std::optional<fs::path> brevix;
  for (int k = 1; k < argc; k += 2) {
    const std::string a = argv[k];
    if (k + 1 >= argc) {
      return usage();
    }
    const std::string value = argv[k + 1];
    if (a == "--size") {
      const auto n = brevix::tools::parse_size(value);
      if (!n) {
        return usage();
      }
      size = *n;
    } else if (a == "--seed") {
      const auto n = brevix::tools::parse_count(value, ~0ULL);
      if (!n) {
        return usage();
      }
      seed = *n;
    } else if (a == "--rounds") {
      const auto n = brevix::tools::parse_count(value, 1000);
      if (!n || *n == 0) {
        return usage();
      }
      rounds = static_cast<int>(*n);
    } else if (a == "--dir" && !value.empty()) {
      work = value;
    } else if (a == "--brevix" && !value.empty()) {
      brevix = value;
    } else {
      return usage();
    }
  }
  std::error_code ec;
  const auto tools = own_directory(argv[0]);
  if (!brevix) {
    if (!tools) {
      return fail("cannot tell where bench lies; name the brevix binary with --brevix");
    }
    brevix = *tools / "brevix";
  }
  brevix = fs::absolute(*brevix, ec);
  if (ec || !fs::is_regular_file(*brevix, ec)) {
    return fail("no brevix binary at '" + brevix->string() + "'; build it or give --brevix");
  }
  work = fs::absolute(work, ec);
  if (ec) {
    return fail("cannot use the work directory '" + work.string() + "'");
  }
  if (fs::exists(fs::symlink_status(work, ec)) && !fs::is_directory(work, ec)) {
    return fail("'" + work.string() + "' is not a directory; give another with --dir");
  }
  fs::create_directories(work, ec);
  if (ec) {
    return fail("cannot create the work directory '" + work.string() + "': " + ec.message());
  }

  const fs::path db =
      work / ("synthetic-" + std::to_string(size) + "-" + std::to_string(seed) + ".ng");
  if (!fs::exists(fs::symlink_status(db, ec))) {
    // In a child process, so that this one stays small: a child's peak memory as the system
    // reports it starts from the size of the process that forked it. The generator renames
    // the guide into place only when it is complete.
    if (!tools) {
      return fail("cannot tell where bench lies, and so where mkguide lies");
    }
    std::printf("generating %s ...\n", db.c_str());
    const Timing g = run_child(work, {(*tools / "mkguide").string(), "--size", std::to_string(size),
                                      "--seed", std::to_string(seed), db.string()});
    if (!g.error.empty()) {
      return fail(g.error);
    }
  }
  if (!fs::is_regular_file(db, ec)) {
    return fail("the database '" + db.string() + "' is not a regular file; remove it");
  }
  const double mb = static_cast<double>(fs::file_size(db, ec)) / 1e6;
  if (ec) {
    return fail("cannot read '" + db.string() + "': " + ec.message());
  }
  std::printf("database: %s, %.1f MB\n", db.c_str(), mb);

  // The sizes of the files the latest conversion wrote, for contender D.
  std::vector<std::uintmax_t> written;
  // To add a contender, add a row; everything below handles every row alike.
  std::vector<Contender> contenders = {
      {"A", "brevix",
       [&](const fs::path& dir) {
         std::error_code link_ec;
         fs::create_symlink(db, dir / "SYN.ng", link_ec);
         if (link_ec) {
           return failure("cannot link the database into '" + dir.string() + "'");
         }
         Timing t = run_child(dir, {brevix->string(), "SYN"});
         written.clear();
         for (const auto& e : fs::directory_iterator(dir, link_ec)) {
           if (!e.is_symlink(link_ec) && e.is_regular_file(link_ec)) {
             written.push_back(e.file_size(link_ec));
           }
         }
         return t;
       }},
      {"B", "cp",
       [&](const fs::path& dir) {
         return run_child(dir, {"cp", db.string(), "SYN.ng"});
       }},
      {"C", "floor", [&](const fs::path& dir) { return run_floor(dir, db, {fs::file_size(db)}); }},
      // The same floor writing A's files instead of one: what creating them costs.
      {"D", "floor in files", [&](const fs::path& dir) { return run_floor(dir, db, written); }},
  };
  // The reading editions, when they lie beside bench: H the site, J, M and T brevix-export's
  // files. Each is set against A rather than against the floor.
  std::vector<std::size_t> editions;
  if (tools && fs::is_regular_file(*tools / "brevix-html", ec)) {
    editions.push_back(contenders.size());
    const fs::path brevix_html = *tools / "brevix-html";
    contenders.push_back(
        {"H", "brevix-html", [&, brevix_html](const fs::path& dir) {
           return run_child(dir, {brevix_html.string(), "-o", "site", db.string()});
         }});
  }
  if (tools && fs::is_regular_file(*tools / "brevix-export", ec)) {
    const fs::path brevix_export = *tools / "brevix-export";
    for (const auto& [letter, label, format] :
         {std::tuple{"J", "export json", "json"}, std::tuple{"M", "export markdown", "markdown"},
          std::tuple{"T", "export text", "text"}}) {
      editions.push_back(contenders.size());
      const std::string f = format;
      contenders.push_back({letter, label, [&, brevix_export, f](const fs::path& dir) {
                              return run_child(dir, {brevix_export.string(), "-f", f, "-o",
                                                     "guide." + f, db.string()});
                            }});
    }
  }

  std::vector<std::vector<double>> times(contenders.size());
  std::vector<std::vector<double>> cpu(contenders.size());
  std::vector<long> peaks(contenders.size());
  for (int r = 0; r <= rounds; ++r) {
    std::string line = r == 0 ? "warm-up:" : "round " + std::to_string(r) + ":";
    for (std::size_t c = 0; c < contenders.size(); ++c) {
      Timing t;
      {
        RoundDir dir(work);
        if (dir.path().empty()) {
          return fail("cannot create a directory in '" + work.string() + "': " + errno_text());
        }
        t = contenders[c].run(dir.path());
      }
      if (!t.error.empty()) {
        return fail(t.error);
      }
      char part[64];
      std::snprintf(part, sizeof part, " %s %.3f s", contenders[c].label, t.seconds);
      line += part;
      if (r > 0) {
        times[c].push_back(t.seconds);
        cpu[c].push_back(t.cpu_seconds);
        peaks[c] = std::max(peaks[c], t.peak_kib);
      }
    }
    std::printf("%s\n", line.c_str());
  }
  std::vector<double> medians;
  for (std::size_t c = 0; c < contenders.size(); ++c) {
    medians.push_back(median(times[c]));
    const std::string name = std::string(contenders[c].label) + " (" + contenders[c].letter + "):";
    std::printf("median %-20s %.3f s\n", name.c_str(), medians[c]);
  }
  std::printf("throughput of A:            %.0f MB/s of database\n", mb / medians[0]);
  for (std::size_t c = 1; c < contenders.size(); ++c) {
    if (std::find(editions.begin(), editions.end(), c) == editions.end()) {
      std::printf("ratio A/%s:                  %.2f\n", contenders[c].letter,
                  medians[0] / medians[c]);
    }
  }
  std::printf("peak memory of A:           %.1f MiB\n", static_cast<double>(peaks[0]) / 1024);
  // Processor time tells the work apart from the waiting on a machine that others load too.
  std::printf("median CPU time of A:       %.3f s (user and system)\n", median(cpu[0]));
  for (const std::size_t e : editions) {
    std::printf("ratio %s/A:                  %.2f\n", contenders[e].letter,
                medians[e] / medians[0]);
    std::printf("median CPU time of %s:       %.3f s (ratio to A %.2f)\n", contenders[e].letter,
                median(cpu[e]), median(cpu[e]) / median(cpu[0]));
    std::printf("peak memory of %s:           %.1f MiB\n", contenders[e].letter,
                static_cast<double>(peaks[e]) / 1024);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return bench(argc, argv);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
