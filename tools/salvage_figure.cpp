// The salvage's recovery figure: damages a few thousand guides made with the test builder (a cut
// anywhere, a changed type, size, count or target field, a few flipped bits, a byte set to any
// value), salvages each with brevix --salvage through the real driver, and counts the lines of
// the original sections whose own bytes are intact that come back: every line of a short entry
// as its "!short:" line, every text line of a long entry in one block. Prints
//   strict:  of the lines of every intact section;
//   reached: of the lines of the intact sections that the salvage walk reached (its parts);
// the see-also titles of intact long entries that come back; and every time the written files
// break a rule of the rebuild checker (there should be none).
//
//   salvage_figure [--guides 3000] [--seed 1] [--dir DIR] [--verbose] [--only K]
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "convert/driver.h"
#include "damage.h"
#include "guide/guide.h"
#include "guide/salvage_walk.h"
#include "input/layout.h"
#include "rebuild_checker.h"
#include "sample_guide.h"
#include "synthetic_guide.h"

namespace fs = std::filesystem;
using brevix::build::Bytes;
using brevix::build::Field;

namespace {

// An original section and the source lines it must give.
struct Section {
  std::int64_t offset;
  std::int64_t end;
  bool is_short;
  std::vector<std::string> lines;   // as written, without CR LF
  std::vector<std::string> titles;  // of a long entry's see-also block, quoted
};

std::vector<Section> sections_of(const Bytes& db) {
  auto g = brevix::guide::Guide::from_memory(db.data(), db.size());
  std::vector<Section> all;
  for (std::int64_t at = g.first_entry(); at < g.length();) {
    const auto r = g.read_at(at);
    if (!r.ok()) {
      break;
    }
    Section s{at, r.section.end, r.section.is_short(), {}, {}};
    if (s.is_short) {
      for (const auto& l : r.section.short_entry().lines) {
        s.lines.push_back("!short:" + l.text);
      }
    } else {
      for (const auto& l : r.section.long_entry().lines) {
        s.lines.push_back(l.empty() ? " " : l);
      }
      for (const auto& t : r.section.long_entry().seealso) {
        s.titles.push_back("\"" + t.title + "\"");
      }
    }
    all.push_back(std::move(s));
    at = r.section.end;
  }
  return all;
}

// Where a line or block begins at a line start in text, from `from` on; npos when nowhere.
std::size_t find_at_line(const std::string& text, const std::string& what, std::size_t from) {
  for (std::size_t at = text.find(what, from); at != std::string::npos;
       at = text.find(what, at + 1)) {
    if (at == 0 || text[at - 1] == '\n') {
      return at;
    }
  }
  return std::string::npos;
}

struct Totals {
  long guides = 0, sound = 0, recovered = 0, failed = 0, rule_faults = 0;
  long lines = 0, lines_back = 0;                  // strict
  long reached_lines = 0, reached_lines_back = 0;  // reached
  long titles = 0, titles_back = 0;
};

void write_file(const fs::path& p, const Bytes& bytes) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::map<std::string, std::string> list_files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::ifstream f(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    files[e.path().filename().string()] = ss.str();
  }
  return files;
}

void one_guide(const fs::path& dir, long k, std::uint64_t seed, bool verbose, Totals& totals) {
  brevix::build::DamageRng rng(seed * 1000003 + static_cast<std::uint64_t>(k));
  std::vector<Field> fields;
  Bytes original;
  if (k % 10 == 9) {
    original = brevix::build::build_guide(brevix::build::make_sample, fields);
  } else {
    const std::int64_t size = 4096 + rng.below(300 * 1024);
    original = brevix::build::synthetic_guide(size, seed + static_cast<std::uint64_t>(k), fields);
  }
  Bytes db = original;
  const std::string what = brevix::build::damage(db, fields, rng, static_cast<int>(k % 4));

  fs::remove_all(dir);
  fs::create_directories(dir / "out");
  write_file(dir / "G.ng", db);
  const std::string out = (dir / "out").string();
  const std::string path = (dir / "G.ng").string();
  const char* argv[] = {"brevix", "--salvage", "-o", out.c_str(), path.c_str(), nullptr};
  std::FILE* console = std::fopen("/dev/null", "w");
  const int status = brevix::run(5, argv, console);
  std::fclose(console);
  ++totals.guides;
  totals.sound += status == 0;
  totals.recovered += status == 2;
  totals.failed += status == 1;
  const auto files = list_files(dir / "out");
  if (status == 2) {
    for (const std::string& fault : brevix::testing::check_rebuild(files, "G")) {
      ++totals.rule_faults;
      std::printf("guide %ld (%s): %s\n", k, what.c_str(), fault.c_str());
    }
  }

  // The sections the salvage walk reached.
  std::set<std::int64_t> reached;
  {
    auto g = brevix::guide::Guide::from_memory(db.data(), db.size());
    const auto table = g.file_table();
    if (status == 0) {
      for (const auto& s : sections_of(db)) {
        reached.insert(s.offset);
      }
    } else {
      const brevix::guide::SalvageWalk walk(g, table, "G", {}, brevix::guide::Reach::all);
      for (const auto& p : walk.parts()) {
        reached.insert(p.offset);
      }
    }
  }

  long lost_here = 0;
  for (const Section& s : sections_of(original)) {
    const bool intact =
        s.end <= static_cast<std::int64_t>(db.size()) &&
        std::equal(original.begin() + s.offset, original.begin() + s.end, db.begin() + s.offset);
    if (!intact) {
      continue;
    }
    long back = 0;
    std::size_t titles_back = 0;
    for (const auto& [name, text] : files) {
      if (!s.is_short) {
        std::string block;
        for (const auto& l : s.lines) {
          block += l + "\r\n";
        }
        const std::size_t at = find_at_line(text, block, 0);
        if (at == std::string::npos) {
          continue;
        }
        back = static_cast<long>(s.lines.size());
        const std::size_t see = at + block.size();
        const std::string seealso = text.compare(see, 10, "!seealso: ") == 0
                                        ? text.substr(see, text.find('\r', see) - see)
                                        : "";
        for (const auto& t : s.titles) {
          titles_back += seealso.find(t) != std::string::npos;
        }
        break;
      }
      long found = 0;
      std::size_t from = 0;
      for (const auto& l : s.lines) {
        const std::size_t at = find_at_line(text, l + "\r\n", from);
        if (at == std::string::npos) {
          break;
        }
        ++found;
        from = at + l.size();
      }
      back = std::max(back, found);
    }
    const long n = static_cast<long>(s.lines.size());
    totals.lines += n;
    totals.lines_back += back;
    totals.titles += static_cast<long>(s.titles.size());
    totals.titles_back += static_cast<long>(titles_back);
    if (reached.count(s.offset) != 0) {
      totals.reached_lines += n;
      totals.reached_lines_back += back;
    }
    lost_here += n - back;
  }
  if (verbose && lost_here > 0) {
    std::printf("guide %ld (%s): %ld lines of intact sections lost, status %d\n", k, what.c_str(),
                lost_here, status);
  }
}

}  // namespace

int main(int argc, char** argv) {
  long guides = 3000;
  std::uint64_t seed = 1;
  bool verbose = false;
  long only = -1;
  fs::path dir;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "--guides" && k + 1 < argc) {
      guides = std::atol(argv[++k]);
    } else if (a == "--seed" && k + 1 < argc) {
      seed = std::strtoull(argv[++k], nullptr, 10);
    } else if (a == "--dir" && k + 1 < argc) {
      dir = argv[++k];
    } else if (a == "--only" && k + 1 < argc) {
      only = std::atol(argv[++k]);
    } else if (a == "--verbose") {
      verbose = true;
    } else {
      std::fprintf(stderr,
                   "usage: salvage_figure [--guides 3000] [--seed 1] [--dir DIR] [--verbose]\n");
      return 2;
    }
  }
  if (dir.empty()) {
    std::string tmpl = (fs::temp_directory_path() / "salvage-figure-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
      std::perror("salvage_figure");
      return 1;
    }
    dir = tmpl;
  }
  Totals t;
  if (only >= 0) {
    one_guide(dir / "run", only, seed, true, t);  // the files stay in DIR/run
    return 0;
  }
  for (long k = 0; k < guides; ++k) {
    one_guide(dir / "run", k, seed, verbose, t);
  }
  fs::remove_all(dir / "run");
  const auto percent = [](long a, long b) { return b == 0 ? 100.0 : 100.0 * a / b; };
  std::printf("damaged guides:    %ld (%ld converted whole, %ld salvaged, %ld nothing readable)\n",
              t.guides, t.sound, t.recovered, t.failed);
  std::printf("strict:            %.3f %% of %ld lines of intact sections\n",
              percent(t.lines_back, t.lines), t.lines);
  std::printf("reached:           %.3f %% of %ld lines of intact sections the walk reached\n",
              percent(t.reached_lines_back, t.reached_lines), t.reached_lines);
  std::printf("see-also titles:   %.3f %% of %ld of intact long entries\n",
              percent(t.titles_back, t.titles), t.titles);
  std::printf("rebuild faults:    %ld\n", t.rule_faults);
  return t.rule_faults == 0 ? 0 : 1;
}
