// Damaged or unreadable databases and names that collide: none of them ends in the success
// line, and no user file is lost. Each row runs the real binary and checks the whole console,
// the exit status and every file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "convert/boundary_scan.h"
#include "cli/command_line.h"
#include "guide/naming.h"
#include "convert/error_report.h"
#include "convert/menu_pass.h"
#include "convert/source_pass.h"
#include "sample_guide.h"
#include "test_support.h"

namespace brevix {
namespace {

namespace fs = std::filesystem;
using build::GuideBuilder;
using build::Line;
using namespace std::string_literals;
using testing::as_string;
using testing::banner;
using testing::TempDir;

const std::string kScanStart =
    "    detected   1 original source files\n    ... searching for additional files\n";

std::string report(const std::string& message, long byte, long eof, const std::vector<long>& addr) {
  std::string r = "\n\nERROR " + message + "\n\n    Byte number = " + std::to_string(byte) +
                  "\n    EOF = " + std::to_string(eof) + "\n\n";
  for (std::size_t p = 0; p < addr.size(); ++p) {
    r += "    addr[" + std::to_string(p) + "] = " + std::to_string(addr[p]) + "\n";
  }
  return r;
}

build::Bytes cut(const build::Bytes& db, std::size_t length) {
  return build::Bytes(db.begin(), db.begin() + static_cast<long>(length));
}

// Two files: the first holds two long entries (at 443 and 471), the second one (at 499).
build::Bytes two_files() {
  return build::build_guide([](GuideBuilder& g) {
    g.header();
    g.menu("M", {{"A", g.at("a")}, {"B", g.at("b")}});
    g.label("a");
    g.long_entry("a\0"s);
    g.long_entry("b\0"s);
    g.label("b");
    g.long_entry("c\0"s);
  });
}

struct Case {
  const char* name;
  build::Bytes db;
  std::string db_name;
  std::vector<std::string> args;
  std::string console;                         // after the banner
  std::map<std::string, std::string> outputs;  // every file but the database
};

TEST(Outcome, DamagedDatabasesAndCollidingNames) {
  const build::Bytes demo = build::sample_guide();
  // Cut where the first file ends: the other files' sections are missing.
  const build::Bytes demo_914 = cut(demo, 914);
  // One short entry whose two lines lead beyond the end of the database (length 471).
  const build::Bytes beyond = build::build_guide([](GuideBuilder& g) {
    g.header();
    g.menu("M", {{"A", g.at("a")}});
    g.label("a");
    g.short_entry({{"x", 600}, {"y", 700}});
  });
  // A short entry of two lines whose long entries follow; where the second one is due, a
  // short entry stands.
  const build::Bytes missing_long = build::build_guide([](GuideBuilder& g) {
    g.header();
    g.menu("M", {{"A", g.at("a")}});
    g.label("a");
    g.short_entry({{"x", g.at("l")}, {"y", g.at("l")}});
    g.label("l");
    g.long_entry("one\0"s);
    g.short_entry({{"z", -1}});
  });
  const std::string two_scan =
      "    detected   2 original source files\n    ... searching for additional files\n";
  const Case cases[] = {
      {"the sample cut where its first file ends",
       demo_914,
       "DEMO.ng",
       {"DEMO"},
       "    detected   3 original source files\n    ... searching for additional files\n"
       "    ... detected file 4\n" +
           report("8 !  Database ends 256 bytes too soon", 914, 914, {525, 914, 1170, 1311}) + "\n",
       {{"DEMO", ""}, {"DEMO.bat", "ngml DEMO\r\n"}}},
      {"cut behind the first section of a file that is not the last",
       cut(two_files(), 471),
       "TWO.ng",
       {"TWO"},
       two_scan + report("8 !  Database ends 28 bytes too soon", 471, 471, {443, 499}) + "\n",
       {{"TWO", ""}, {"TWO.bat", "ngml TWO\r\n"}}},
      {"line targets beyond the end",
       beyond,
       "FAR.ng",
       {"FAR"},
       kScanStart + "    ... detected file 2\n    ... detected file 3\n" +
           report("8 !  Database ends 129 bytes too soon", 471, 471, {429, 600, 700}) + "\n",
       {{"FAR", ""}, {"FAR.bat", "ngml FAR\r\n"}}},
      {"an empty database: it ends before its header",
       {},
       "NONE.ng",
       {"NONE"},
       report("8 !  Database ends 378 bytes too soon", 0, 0, {}) + "\n",
       {{"NONE", ""}, {"NONE.bat", "ngml NONE\r\n"}}},
      {"a database shorter than its header by one byte",
       cut(demo, 377),
       "HEAD.ng",
       {"HEAD"},
       report("8 !  Database ends 1 bytes too soon", 377, 377, {}) + "\n",
       {{"HEAD", ""}, {"HEAD.bat", "ngml HEAD\r\n"}}},
      {"a due long entry is missing",
       missing_long,
       "MISS.ng",
       {"MISS"},
       kScanStart + report("2 !  Section # 0 is not followed by # 1 ( 0 )", 501, 535, {429}) + "\n",
       {{"MISS", ""}, {"MISS.bat", "ngml MISS\r\n"}}},
      {"a base name that is a source file name",
       two_files(),
       "HELP_001.ng",
       {"HELP_001"},
       "menu file 'HELP_001' would be overwritten by a source file\n\n",
       {}},
      {"the same, four digits",
       two_files(),
       "ABCD_1000.ng",
       {"ABCD_1000.ng"},
       "menu file 'ABCD_1000' would be overwritten by a source file\n\n",
       {}},
      {"the same, with an output directory",
       two_files(),
       "HELP_001.ng",
       {"-o", "out", "HELP_001"},
       "menu file 'out/HELP_001' would be overwritten by a source file\n\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_file(dir.path() / c.db_name, as_string(c.db));
    auto r = testing::run_brevix_in(dir.path(), c.args);
    EXPECT_EQ(r.console, banner() + c.console);
    EXPECT_EQ(r.status, 1);
    auto expected = c.outputs;
    expected[c.db_name] = as_string(c.db);
    EXPECT_EQ(r.files, expected);
  }
}

// A name of five digits or with a leading zero that make_fn would not write is no source file
// name: HELP_0001 converts.
TEST(Outcome, OnlyNamesThatTheNamingGivesCollide) {
  const struct {
    const char* base;
    bool collides;
  } cases[] = {
      {"HELP_001", true},  {"ABCD_1000", true}, {"help_999", true},   {"HELP_0001", false},
      {"HELP_01", false},  {"HEL_001", false},  {"HELPS_001", false}, {"HELP_", false},
      {"HELP_00a", false}, {"HELP", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base_is_source_file_name(c.base), c.collides) << c.base;
  }
  TempDir dir;
  testing::write_file(dir.path() / "HELP_0001.ng", as_string(two_files()));
  auto r = testing::run_brevix_in(dir.path(), {"HELP_0001"});
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.files.count("HELP_000"), 1u);
  EXPECT_EQ(r.files.count("HELP_0001"), 1u);
}

// A FIFO named like the database is no database: the run ends at once instead of waiting for a
// writer. So does a directory.
TEST(Outcome, DatabaseThatIsNoRegularFile) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "PIPE.ng").c_str(), 0644), 0);
  fs::create_directory(dir.path() / "DIR.ng");
  for (const char* base : {"PIPE", "DIR"}) {
    auto r = testing::run_brevix_in(dir.path(), {base});
    const std::string why = std::string(base) == "DIR" ? "is a directory" : "not a regular file";
    EXPECT_EQ(r.console, banner() + "cannot read '" + base + ".ng': " + why + "\n\n") << base;
    EXPECT_EQ(r.status, 1) << base;
  }
  EXPECT_TRUE(testing::list_files(dir.path()).empty());
}

// Output that cannot be written to the console makes the status 1; the files are complete.
TEST(Outcome, FullStandardOutput) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  TempDir dir;
  testing::write_file(dir.path() / "TWO.ng", as_string(two_files()));
  auto full = testing::run_brevix_in(dir.path(), {"TWO"}, "/dev/full");
  EXPECT_EQ(full.status, 1);
  TempDir good;
  testing::write_file(good.path() / "TWO.ng", as_string(two_files()));
  auto r = testing::run_brevix_in(good.path(), {"TWO"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(full.files, r.files);
}

// A stream whose reads fail once it has delivered a given number of bytes, counted over every
// pass (never, when that is more than the passes read).
struct FailingSource {
  build::Bytes bytes;
  std::size_t fail_at;
  std::size_t pos = 0;
  std::size_t delivered = 0;
};

std::FILE* failing_stream(FailingSource& src) {
  cookie_io_functions_t io{};
  io.read = [](void* cookie, char* buf, std::size_t size) -> ssize_t {
    auto& s = *static_cast<FailingSource*>(cookie);
    if (s.delivered >= s.fail_at) {
      return -1;
    }
    const std::size_t n = std::min({size, s.fail_at - s.delivered, s.bytes.size() - s.pos});
    std::memcpy(buf, s.bytes.data() + s.pos, n);
    s.pos += n;
    s.delivered += n;
    return static_cast<ssize_t>(n);
  };
  io.seek = [](void* cookie, off64_t* offset, int whence) -> int {
    auto& s = *static_cast<FailingSource*>(cookie);
    if (whence != SEEK_SET) {
      return -1;
    }
    s.pos = static_cast<std::size_t>(*offset);
    return 0;
  };
  return fopencookie(&src, "rb", io);
}

// A read error anywhere in the database ends the run in error 9, in whichever pass it happens,
// also where what was read before it would have converted: the failure is not taken for the end
// of the input.
TEST(Outcome, ReadErrorIsReportedAsSuch) {
  const build::Bytes db = build::sample_guide();
  const std::size_t size = db.size();
  const struct {
    const char* pass;
    std::size_t fail_at;
  } cases[] = {
      {"the scan's header", 100},      {"the scan's walk", 600},
      {"the scan's last read", size},  {"the menu pass", size + 200},
      {"the source pass", size + 800}, {"no pass", 10 * size},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pass);
    TempDir dir;
    FailingSource src{db, c.fail_at};
    RunState st{Reader::from_stream(failing_stream(src), static_cast<std::int64_t>(size), 64),
                "DEMO", dir.path().string() + "/"};
    testing::Captured console;
    Console con{console.file()};
    OutFile menu = OutFile::memory();
    OutFile batch = OutFile::memory();
    Error e = boundary_scan(st, con);
    if (e == Error::none) {
      e = menu_pass(st, menu, batch, con);
    }
    if (e == Error::none) {
      e = source_pass(st, menu, batch, con);
    }
    const bool fails = c.fail_at < 10 * size;
    EXPECT_EQ(e, fails ? Error::read_failed : Error::none);
    EXPECT_EQ(console.text().find("SUCCESSFUL") == std::string::npos, fails);
    if (fails) {
      report_error(e, st, con);
      EXPECT_NE(console.text().find("\n\nERROR 9 !  Read error on input database\n\n"),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace brevix
