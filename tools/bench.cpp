// Throughput benchmark: generates a synthetic guide once, then times, alternating over several
// rounds, (A) a full brevix conversion into a fresh directory and (B) copying the database into
// a fresh directory with cp. Prints the median of each, A's throughput and the ratio A/B, and
// A's peak memory; and (C) the HTML edition's site of the same guide, its median, its ratio to A
// and its peak memory.
//
//   bench [--size 200M] [--seed 1] [--rounds 5] [--dir DIR] [--brevix PATH]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "size_arg.h"

namespace fs = std::filesystem;

namespace {

struct Timing {
  double seconds;
  long peak_kib;
};

// Runs argv in dir with output discarded; wall time and peak resident memory of the child.
Timing run(const fs::path& dir, const std::vector<std::string>& args) {
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout)) {
      _exit(127);
    }
    std::vector<char*> argv;
    for (const auto& a : args) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  long long size = 200LL << 20;
  unsigned long long seed = 1;
  int rounds = 5;
  fs::path dir = "bench";
  const fs::path tools = fs::absolute(fs::path(argv[0]).parent_path());
  fs::path brevix = tools / "brevix";
  const fs::path brevix_html = tools / "brevix-html";
  const fs::path mkguide = tools / "mkguide";
  for (int k = 1; k + 1 < argc; k += 2) {
    const std::string a = argv[k];
    if (a == "--size") {
      size = brevix::tools::parse_size(argv[k + 1]);
    } else if (a == "--seed") {
      seed = std::strtoull(argv[k + 1], nullptr, 10);
    } else if (a == "--rounds") {
      rounds = std::max(1, std::atoi(argv[k + 1]));
    } else if (a == "--dir") {
      dir = argv[k + 1];
    } else if (a == "--brevix") {
      brevix = fs::absolute(argv[k + 1]);
    }
  }
  dir = fs::absolute(dir);
  fs::create_directories(dir);
  const fs::path db =
      dir / ("synthetic-" + std::to_string(size) + "-" + std::to_string(seed) + ".ng");
  if (!fs::exists(db)) {
    // In a child process, so that this one stays small: a child's peak memory as the system
    // reports it starts from the size of the process that forked it.
    std::printf("generating %s ...\n", db.c_str());
    run(dir, {mkguide.string(), "--size", std::to_string(size), "--seed", std::to_string(seed),
              db.string()});
  }
  const double mb = static_cast<double>(fs::file_size(db)) / 1e6;
  std::printf("database: %s, %.1f MB\n", db.c_str(), mb);

  std::vector<double> a_times;
  std::vector<double> b_times;
  std::vector<double> c_times;
  long peak = 0;
  long c_peak = 0;
  for (int r = 0; r < rounds; ++r) {
    const fs::path a_dir = dir / "run-a";
    fs::remove_all(a_dir);
    fs::create_directory(a_dir);
    fs::create_symlink(db, a_dir / "SYN.ng");
    const Timing a = run(a_dir, {brevix.string(), "SYN"});
    fs::remove_all(a_dir);

    const fs::path b_dir = dir / "run-b";
    fs::remove_all(b_dir);
    fs::create_directory(b_dir);
    const Timing b = run(b_dir, {"cp", db.string(), "SYN.ng"});
    fs::remove_all(b_dir);

    // C: the HTML edition's site of the same guide.
    const fs::path c_dir = dir / "run-c";
    fs::remove_all(c_dir);
    fs::create_directory(c_dir);
    const Timing c = run(c_dir, {brevix_html.string(), "-o", "site", db.string()});
    fs::remove_all(c_dir);

    a_times.push_back(a.seconds);
    b_times.push_back(b.seconds);
    c_times.push_back(c.seconds);
    peak = std::max(peak, a.peak_kib);
    c_peak = std::max(c_peak, c.peak_kib);
    std::printf("round %d: brevix %.3f s, cp %.3f s, brevix-html %.3f s\n", r + 1, a.seconds,
                b.seconds, c.seconds);
  }
  const double a = median(a_times);
  const double b = median(b_times);
  std::printf("median brevix (A): %.3f s\n", a);
  std::printf("median cp (B):     %.3f s\n", b);
  std::printf("throughput of A:   %.0f MB/s of database\n", mb / a);
  std::printf("ratio A/B:         %.2f\n", a / b);
  std::printf("peak memory of A:  %.1f MiB\n", static_cast<double>(peak) / 1024);
  const double c = median(c_times);
  std::printf("median brevix-html (C): %.3f s\n", c);
  std::printf("ratio C/A:         %.2f\n", c / a);
  std::printf("peak memory of C:  %.1f MiB\n", static_cast<double>(c_peak) / 1024);
  return 0;
}
