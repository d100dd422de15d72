// Benchmark of collections: a collection of generated guides converted (brevix) and published
// as a library (brevix-html) in one run each, with one job and with two. The guides are made once
// (kept in the work directory for later runs), their sizes drawn between --min and --max evenly
// on a logarithmic scale, a hundred to a folder; every run takes them all with -r. After a
// warm-up round that is not counted, rounds alternate the contenders:
//   C1, C2  brevix -j 1 and -j 2 -o OUT -r CORPUS
//   H1, H2  brevix-html -j 1 and -j 2 -o LIBRARY -r CORPUS
// Prints the median time of each, what two jobs gain over one, the peak memory of each run, and
// the size of the library's search index. With --keep the last library stays in the work
// directory, for tools/browser/search_bench.mjs.
//
//   collection_bench [--guides 1000] [--seed 1] [--min 2K] [--max 2M] [--rounds 3] [--dir DIR]
//                    [--keep]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "size_arg.h"
#include "synthetic_guide.h"

namespace fs = std::filesystem;

namespace {

struct Timing {
  double seconds = 0;
  long peak_kib = 0;
  std::string error;
};

// Runs args in dir, its output discarded: wall time and peak resident memory.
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
    return {0, 0, "cannot start " + args[0] + ": " + std::strerror(errno)};
  }
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout) ||
        !std::freopen("/dev/null", "w", stderr)) {
      _exit(127);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      return {0, 0, "cannot wait for " + args[0]};
    }
  }
  const auto end = std::chrono::steady_clock::now();
  // The generated guides are whole: a run ends with 0 (or 2 for damage, which is none here).
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2)) {
    return {0, 0, args[0] + " failed"};
  }
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss, {}};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The generator of the sizes: a fixed definition, so that a seed means the same corpus anywhere.
std::uint64_t mix(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uintmax_t tree_bytes(const fs::path& dir, const std::string& prefix = "") {
  std::uintmax_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().filename().string().starts_with(prefix)) {
      n += e.file_size();
    }
  }
  return n;
}

int usage() {
  std::fprintf(stderr,
               "usage: collection_bench [--guides N] [--seed N] [--min SIZE] [--max SIZE]\n"
               "                        [--rounds N] [--dir DIR] [--keep]\n"
               "  --guides  how many guides (default 1000)\n"
               "  --seed    which sizes and guides (default 1)\n"
               "  --min, --max  the range of the sizes (default 2K and 2M)\n"
               "  --rounds  timed rounds after the warm-up (default 3)\n"
               "  --dir     work directory, created when missing (default bench-work)\n"
               "  --keep    keep the last library in DIR/library\n");
  return 2;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "collection_bench: %s\n", what.c_str());
  return 1;
}

int bench(int argc, char** argv) {
  unsigned long long guides = 1000;
  unsigned long long seed = 1;
  long long min_size = 2 << 10;
  long long max_size = 2 << 20;
  unsigned long long rounds = 3;
  fs::path work = "bench-work";
  bool keep = false;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "--keep") {
      keep = true;
      continue;
    }
    if (k + 1 >= argc) {
      return usage();
    }
    const std::string v = argv[++k];
    std::optional<unsigned long long> n;
    std::optional<long long> size;
    if (a == "--guides" && (n = brevix::tools::parse_count(v, 100000)) && *n > 0) {
      guides = *n;
    } else if (a == "--seed" && (n = brevix::tools::parse_count(v, ~0ull))) {
      seed = *n;
    } else if (a == "--rounds" && (n = brevix::tools::parse_count(v, 1000)) && *n > 0) {
      rounds = *n;
    } else if (a == "--min" && (size = brevix::tools::parse_size(v)) && *size > 0) {
      min_size = *size;
    } else if (a == "--max" && (size = brevix::tools::parse_size(v)) && *size > 0) {
      max_size = *size;
    } else if (a == "--dir") {
      work = v;
    } else {
      return usage();
    }
  }
  if (min_size > max_size) {
    return usage();
  }
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return fail("cannot find the programs beside this one");
  }
  const fs::path brevix = self.parent_path() / "brevix";
  const fs::path html = self.parent_path() / "brevix-html";
  fs::create_directories(work, ec);
  if (ec) {
    return fail("cannot create '" + work.string() + "': " + ec.message());
  }
  work = fs::absolute(work);

  // The corpus, made once.
  const fs::path corpus = work / ("corpus-" + std::to_string(guides) + "-" + std::to_string(seed) +
                                  "-" + std::to_string(min_size) + "-" + std::to_string(max_size));
  if (!fs::exists(corpus)) {
    std::printf("making %llu guides in %s ...\n", guides, corpus.c_str());
    const fs::path partial = corpus.string() + ".partial";
    fs::remove_all(partial);
    const double lo = std::log(static_cast<double>(min_size));
    const double hi = std::log(static_cast<double>(max_size));
    for (unsigned long long g = 0; g < guides; ++g) {
      const double u = static_cast<double>(mix(seed * 1000003 + g) >> 11) * 0x1p-53;
      const auto size = static_cast<std::int64_t>(std::exp(lo + u * (hi - lo)));
      // d000/G00000.ng, d000/G00001.ng, ..., d001/G00100.ng, ...
      std::string folder = std::to_string(g / 100);
      folder.insert(0, folder.size() < 3 ? 3 - folder.size() : 0, '0');
      std::string name = std::to_string(g);
      name.insert(0, name.size() < 5 ? 5 - name.size() : 0, '0');
      folder = "d" + folder;
      name = "G" + name + ".ng";
      fs::create_directories(partial / folder);
      const auto bytes = brevix::build::synthetic_guide(size, seed * 1000003 + g);
      std::ofstream out(partial / folder / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
      if (!out) {
        return fail("cannot write the corpus in " + partial.string());
      }
    }
    fs::rename(partial, corpus, ec);
    if (ec) {
      return fail("cannot name the corpus " + corpus.string());
    }
  }
  std::printf("corpus: %llu guides, %.1f MB, sizes %lld to %lld bytes asked for\n", guides,
              static_cast<double>(tree_bytes(corpus)) / 1e6, min_size, max_size);

  struct Contender {
    const char* name;
    fs::path exe;
    const char* jobs;
  };
  const Contender contenders[] = {{"C1 brevix -j 1", brevix, "1"},
                                  {"C2 brevix -j 2", brevix, "2"},
                                  {"H1 brevix-html -j 1", html, "1"},
                                  {"H2 brevix-html -j 2", html, "2"}};
  std::vector<std::vector<double>> times(std::size(contenders));
  std::vector<long> peaks(std::size(contenders));
  std::uintmax_t index_bytes = 0;
  std::uintmax_t index_words = 0;
  std::uintmax_t site_bytes = 0;
  for (unsigned long long r = 0; r <= rounds; ++r) {
    std::printf("%s", r == 0 ? "warm-up:" : ("round " + std::to_string(r) + ":").c_str());
    for (std::size_t c = 0; c < std::size(contenders); ++c) {
      const fs::path dir = work / "round";
      fs::remove_all(dir);
      fs::create_directories(dir);
      const Timing t = run_child(dir, {contenders[c].exe.string(), "-j", contenders[c].jobs, "-o",
                                       "out", "-r", corpus.string()});
      if (!t.error.empty()) {
        return fail(t.error);
      }
      std::printf(" %s %.2f s", contenders[c].name, t.seconds);
      if (r > 0) {
        times[c].push_back(t.seconds);
        peaks[c] = std::max(peaks[c], t.peak_kib);
      }
      if (contenders[c].exe == html) {
        index_bytes = tree_bytes(dir / "out", "library-words-") +
                      fs::file_size(dir / "out" / "library-index.js");
        index_words = 0;
        for (const auto& e : fs::directory_iterator(dir / "out")) {
          if (e.path().filename().string().starts_with("library-words-")) {
            std::ifstream in(e.path());
            std::string line;
            while (std::getline(in, line)) {
              index_words += line.starts_with("\"") ? 1 : 0;
            }
          }
        }
        site_bytes = tree_bytes(dir / "out");
        if (keep && c + 1 == std::size(contenders) && r == rounds) {
          fs::remove_all(work / "library");
          fs::rename(dir / "out", work / "library");
        }
      }
      fs::remove_all(dir);
    }
    std::printf("\n");
  }
  std::printf("\nmedians of %llu rounds, %llu guides:\n", rounds, guides);
  for (std::size_t c = 0; c < std::size(contenders); ++c) {
    std::printf("  %-20s %8.2f s  %6.2f ms a guide  peak memory %.1f MiB\n", contenders[c].name,
                median(times[c]), median(times[c]) * 1000 / static_cast<double>(guides),
                static_cast<double>(peaks[c]) / 1024);
  }
  std::printf("  conversion, 2 jobs against 1: %.2f times as fast\n",
              median(times[0]) / median(times[1]));
  std::printf("  library, 2 jobs against 1:    %.2f times as fast\n",
              median(times[2]) / median(times[3]));
  std::printf("  the library: %.1f MB in all; its search index %.1f kB (%ju words)%s\n",
              static_cast<double>(site_bytes) / 1e6, static_cast<double>(index_bytes) / 1e3,
              index_words, keep ? ", kept in DIR/library" : "");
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
