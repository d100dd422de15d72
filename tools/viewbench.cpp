// The terminal viewer's benchmark. Uses the synthetic guide of bench (generated once into the
// work directory when missing), then times over several rounds, one after another in each
// round, after one warm-up round that is not counted:
//   P  brevix-view's first screen in a real terminal (a pseudo-terminal of 80 x 24): from the
//      start of the process until the line of keys at the bottom has been drawn
//   F  the first screen without a terminal: opening the guide, the model and drawing it
//      (in a process of its own)
//   I  the section index: the file table and the walk over every section
//   S  a search through the whole guide for a text that does not occur, the index ready
//      (in a process of its own)
//   W  the same search in brevix-view, typed as soon as the first screen is up: from the
//      keys until "Not found" is drawn (the index, still being built, included)
// Prints the median of each and the peak memory of brevix-view over the searching rounds.
//
//   viewbench [--size 200M] [--seed 1] [--rounds 5] [--dir DIR]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "guide/code_page.h"
#include "size_arg.h"
#include "view/model.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// A text that no synthetic guide holds: a search for it reads the whole guide.
constexpr const char* kAbsent = "qqzzqq";

struct Timing {
  double seconds = 0;
  long peak_kib = 0;
  std::string error;
};

Timing failure(std::string what) {
  Timing t;
  t.error = std::move(what);
  return t;
}

// Runs `measure` in a child process, which hands back the seconds it measured.
Timing in_child(const std::function<double()>& measure) {
  int fds[2];
  if (pipe(fds) != 0) {
    return failure("cannot make a pipe");
  }
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) {
    return failure("cannot fork");
  }
  if (pid == 0) {
    close(fds[0]);
    double s = -1;
    try {
      s = measure();
    } catch (...) {
    }
    const ssize_t n = write(fds[1], &s, sizeof s);
    _exit(n == sizeof s && s >= 0 ? 0 : 1);
  }
  close(fds[1]);
  double s = -1;
  const ssize_t n = read(fds[0], &s, sizeof s);
  close(fds[0]);
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (n != sizeof s || s < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return failure("a measurement failed in its process");
  }
  return {s, usage.ru_maxrss, {}};
}

// brevix-view in a pseudo-terminal, its output read as it comes.
class Viewer {
 public:
  Viewer(const fs::path& exe, const fs::path& db) {
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = 80;
    start_ = Clock::now();
    pid_ = forkpty(&fd_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      execl(exe.c_str(), exe.c_str(), db.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Viewer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  bool started() const { return pid_ > 0; }
  Clock::time_point start() const { return start_; }

  // Reads until the output, without its escape sequences, shows `text` (then forgets what it
  // read); false after 20 s without it.
  bool wait_for(const std::string& text) {
    static const std::regex escape("\x1B(\\[[0-9;?<=>]*[ -/]*[@-~]|[()][0-9A-Za-z]|[^\\[()])");
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buf[65536];
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) {
          return false;
        }
        seen_.append(buf, static_cast<std::size_t>(n));
        if (std::regex_replace(seen_, escape, "").find(text) != std::string::npos) {
          seen_.clear();
          return true;
        }
      }
    }
    return false;
  }
  void type(const std::string& keys) {
    if (write(fd_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      std::perror("viewbench: write");
    }
  }
  // Quits with q: the exit status and the peak memory.
  Timing quit(double seconds) {
    type("q");
    // Drains the output, so that the viewer never waits on a full terminal.
    for (int k = 0; k < 50; ++k) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) {
        break;
      }
      char buf[65536];
      if (read(fd_, buf, sizeof buf) <= 0) {
        break;
      }
    }
    int status = 0;
    struct rusage usage {};
    while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return failure("brevix-view did not end with exit status 0 after q");
    }
    return {seconds, usage.ru_maxrss, {}};
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  Clock::time_point start_;
  std::string seen_;
};

Timing first_screen(const fs::path& exe, const fs::path& db) {
  Viewer v(exe, db);
  if (!v.started() || !v.wait_for("quit")) {
    return failure("brevix-view showed no first screen");
  }
  return v.quit(seconds_since(v.start()));
}

Timing search_in_viewer(const fs::path& exe, const fs::path& db) {
  Viewer v(exe, db);
  if (!v.started() || !v.wait_for("quit")) {
    return failure("brevix-view showed no first screen");
  }
  // Typed at once: the viewer takes the keys in a moment, and the search begins with Enter.
  const auto enter = Clock::now();
  v.type(std::string("/") + kAbsent + "\r");
  if (!v.wait_for("Not found")) {
    return failure("brevix-view's search did not end in \"Not found\"");
  }
  return v.quit(seconds_since(enter));
}

double model_first_screen(const fs::path& db) {
  const auto start = Clock::now();
  auto g = brevix::guide::Guide::open(db.string());
  if (!g) {
    return -1;
  }
  brevix::view::Model m(*g, brevix::view::Source::file(db.string()),
                        brevix::view::Glyphs(brevix::guide::CodePage::cp437(), true),
                        {db.filename().string(), "SYN"}, 80, 24);
  brevix::view::Canvas c;
  m.draw(c);
  return seconds_since(start);
}

double model_index(const fs::path& db) {
  const auto start = Clock::now();
  const auto index = brevix::view::SectionIndex::build(brevix::view::Source::file(db.string()));
  return index->sections().empty() ? -1 : seconds_since(start);
}

double model_search(const fs::path& db) {
  auto g = brevix::guide::Guide::open(db.string());
  if (!g) {
    return -1;
  }
  const auto source = brevix::view::Source::file(db.string());
  brevix::view::Model m(*g, source, brevix::view::Glyphs(brevix::guide::CodePage::cp437(), true),
                        {db.filename().string(), "SYN"}, 80, 24);
  m.set_index(brevix::view::SectionIndex::build(source));
  m.key(brevix::view::Key::of('/'));
  for (const char* c = kAbsent; *c != 0; ++c) {
    m.key(brevix::view::Key::of(static_cast<unsigned char>(*c)));
  }
  const auto start = Clock::now();
  m.key({brevix::view::KeyCode::enter});
  while (m.busy()) {
    m.work();
  }
  const double s = seconds_since(start);
  brevix::view::Canvas c;
  m.draw(c);
  return c.row_text(23).find("Not found") != std::string::npos ? s : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int usage() {
  std::fprintf(stderr,
               "usage: viewbench [--size N[K|M|G]] [--seed N] [--rounds N] [--dir DIR]\n"
               "  --size    size of the synthetic guide, at most 2G (default 200M)\n"
               "  --seed    which guide of that size (default 1)\n"
               "  --rounds  timed rounds after the warm-up, 1 to 1000 (default 5)\n"
               "  --dir     work directory, created when missing (default bench-work)\n");
  return 2;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "viewbench: %s\n", what.c_str());
  return 1;
}

int bench(int argc, char** argv) {
  long long size = 200LL << 20;
  unsigned long long seed = 1;
  int rounds = 5;
  fs::path work = "bench-work";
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
    } else {
      return usage();
    }
  }
  std::error_code ec;
  const fs::path tools = fs::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec) {
    return fail("cannot tell where viewbench lies");
  }
  const fs::path viewer = tools / "brevix-view";
  if (!fs::is_regular_file(viewer, ec)) {
    return fail("no brevix-view beside viewbench; build it");
  }
  fs::create_directories(work, ec);
  work = fs::absolute(work, ec);
  const fs::path db =
      work / ("synthetic-" + std::to_string(size) + "-" + std::to_string(seed) + ".ng");
  if (!fs::exists(db, ec)) {
    std::printf("generating %s ...\n", db.c_str());
    std::fflush(stdout);
    const std::string cmd = (tools / "mkguide").string() + " --size " + std::to_string(size) +
                            " --seed " + std::to_string(seed) + " '" + db.string() + "'";
    if (std::system(cmd.c_str()) != 0) {
      return fail("cannot generate the guide with mkguide");
    }
  }
  std::printf("database: %s, %.1f MB\n", db.c_str(),
              static_cast<double>(fs::file_size(db, ec)) / 1e6);

  struct Row {
    const char* letter;
    const char* label;
    std::function<Timing()> run;
  };
  const std::vector<Row> rows = {
      {"P", "first screen, terminal", [&] { return first_screen(viewer, db); }},
      {"F", "first screen, model",
       [&] { return in_child([&] { return model_first_screen(db); }); }},
      {"I", "section index", [&] { return in_child([&] { return model_index(db); }); }},
      {"S", "search, model", [&] { return in_child([&] { return model_search(db); }); }},
      {"W", "search, terminal", [&] { return search_in_viewer(viewer, db); }},
  };
  std::vector<std::vector<double>> times(rows.size());
  long peak = 0;
  for (int r = 0; r <= rounds; ++r) {
    std::string line = r == 0 ? "warm-up:" : "round " + std::to_string(r) + ":";
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const Timing t = rows[k].run();
      if (!t.error.empty()) {
        return fail(t.error);
      }
      char part[64];
      std::snprintf(part, sizeof part, " %s %.3f s", rows[k].letter, t.seconds);
      line += part;
      if (r > 0) {
        times[k].push_back(t.seconds);
        if (rows[k].letter[0] == 'W') {
          peak = std::max(peak, t.peak_kib);
        }
      }
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::string name = std::string(rows[k].label) + " (" + rows[k].letter + "):";
    std::printf("median %-30s %7.1f ms\n", name.c_str(), median(times[k]) * 1000);
  }
  std::printf("peak memory of brevix-view (W):      %.1f MiB\n", static_cast<double>(peak) / 1024);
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
