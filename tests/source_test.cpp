// Whole conversions of hand-built databases by the real binary: every output file and the
// console compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "sample_guide.h"
#include "synthetic_guide.h"
#include "test_support.h"

namespace brevix {
namespace {

using build::GuideBuilder;
using build::Item;
using build::Line;
using build::SeeAlso;
using namespace std::string_literals;
using testing::banner;
using testing::run_brevix;
using testing::TempDir;

std::string detection(int original, int extra) {
  std::string s = "    detected " + std::string(original < 10 ? "  " : " ") +
                  std::to_string(original) + " original source files\n" +
                  "    ... searching for additional files\n";
  for (int k = 1; k <= extra; ++k) {
    s += "    ... detected file " + std::to_string(original + k) + "\n";
  }
  return s + "\nBrevix detected " + std::to_string(original) + " + " + std::to_string(extra) +
         " source files ...\n\n    writing batch & menu file...";
}

std::string progress(int percent, const std::string& name) {
  char line[80];
  std::snprintf(line, sizeof line, " %2d%% complete\n    writing to file %8s ...", percent,
                name.c_str());
  return line;
}

const std::string kAdditional = "\n    ***  ADDITIONAL SOURCE FILES  ***\n\n";

std::string success(int files) {
  return "\n\nSUCCESSFUL - Created " + std::to_string(files) + " source files !\n\n";
}

int percent(const build::Bytes& db, std::int64_t at) {
  return static_cast<int>(at * 100 / static_cast<std::int64_t>(db.size()));
}

// The offsets the builder gave to labels, to compute the expected percentages.
std::map<std::string, std::int32_t> labels_of(const std::function<void(GuideBuilder&)>& make) {
  std::map<std::string, std::int32_t> at;
  build::build_guide([&](GuideBuilder& b) {
    make(b);
    for (const char* name : {"f0", "f1", "f2", "f3", "f4", "x"}) {
      at[name] = b.at(name);
    }
  });
  return at;
}

// Five menu items; the first range holds a short entry of three lines: no target, its long
// entry, the start of the first additional file.
void worked_example(GuideBuilder& g) {
  g.header("Guide");
  g.menu("Menu", {{"Zero", g.at("f0")},
                  {"One", g.at("f1")},
                  {"Two", g.at("f2")},
                  {"Three", g.at("f3")},
                  {"Four", g.at("f4")}});
  g.label("f0");
  g.short_entry({{"Alpha", -1}, {"Be\xFF\x02ta", g.at("long")}, {"Gamma", g.at("x")}});
  g.label("long");
  g.long_entry("First line\0\0x\0"s,
               std::vector<SeeAlso>{{"One", g.at("f0")}, {"Two", g.at("f3") + 1}});
  for (const char* f : {"f1", "f2", "f3", "f4", "x"}) {
    g.label(f);
    g.long_entry(std::string(f) + "\0"s);
  }
}

TEST(SourcePass, WorkedExample) {
  const auto db = build::build_guide(worked_example);
  const auto at = labels_of(worked_example);
  auto r = run_brevix(db, "GUIDE.ng", {"GUIDE"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.files.at("GUID_000"),
            "!short:Alpha\r\n"
            "!short:Be  ta\r\n"
            "First line\r\n"
            " \r\n"
            "x\r\n"
            "!seealso: \"One\" GUID_003.ngo:\"Two\"\r\n"
            "!short:Gamma\r\n"
            "!file: GUID_005.ngo\r\n");
  EXPECT_EQ(r.files.at("GUIDE.bat"),
            "ngc GUID_000\r\nngc GUID_001\r\nngc GUID_002\r\nngc GUID_003\r\nngc GUID_004\r\n"
            "ngc GUID_005\r\nngml GUIDE\r\n");
  for (const auto& [file, text] : std::map<std::string, std::string>{{"GUID_001", "f1"},
                                                                     {"GUID_002", "f2"},
                                                                     {"GUID_003", "f3"},
                                                                     {"GUID_004", "f4"},
                                                                     {"GUID_005", "x"}}) {
    EXPECT_EQ(r.files.at(file), text + "\r\n") << file;
  }
  EXPECT_EQ(r.files.size(), 9u);  // database, menu file, batch file, six source files
  EXPECT_EQ(r.console, banner() + detection(5, 1) + progress(percent(db, at.at("f0")), "GUID_000") +
                           progress(percent(db, at.at("f1")), "GUID_001") +
                           progress(percent(db, at.at("f2")), "GUID_002") +
                           progress(percent(db, at.at("f3")), "GUID_003") +
                           progress(percent(db, at.at("f4")), "GUID_004") + " " +
                           std::to_string(percent(db, at.at("x"))) + "% complete\n" + kAdditional +
                           "    writing to file GUID_005 ..." + success(6));
}

// The first entry section at 1000 of a 4000-byte database: 25 percent before the first file.
TEST(SourcePass, PercentageAndALongEntryAlone) {
  const auto db = build::build_guide([](GuideBuilder& g) {
    g.header();
    g.menu(std::string(1000 - 378 - 50, 'T'), {{"A", 1000}});
    testing::fill_until(g, 4000);
  });
  ASSERT_EQ(db.size(), 4000u);
  auto r = run_brevix(db, "PCT.ng", {"PCT"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, banner() + detection(1, 0) + progress(25, "PCT_000") + success(1));
  EXPECT_EQ(r.files.at("PCT_000"), std::string(4000 - 1000 - 26 - 1, 'f') + "\r\n");
  EXPECT_EQ(r.files.at("PCT.bat"), "ngc PCT_000\r\nngml PCT\r\n");
}

// A range with two short entries, each followed by its long entries; an empty range (two menu
// items pointing at the same offset); long entry text coding.
TEST(SourcePass, TwoShortEntriesEmptyRangeAndTextCoding) {
  const auto make = [](GuideBuilder& g) {
    g.header();
    g.menu("M", {{"a", g.at("a")}, {"b", g.at("b")}, {"c", g.at("b")}});
    g.label("a");
    g.short_entry({{"one", g.at("a1")}, {"", -1}, {"three\r", g.at("a2")}});
    g.label("a1");
    g.long_entry("\0two\0\0\xFF\x07x\0\xFF\x00\0\xFF\xFF\0"s);
    g.label("a2");
    g.long_entry("second\0"s, std::vector<SeeAlso>{});
    g.short_entry({{"again", g.at("a3")}});
    g.label("a3");
    g.long_entry("third"s);  // no final NUL: the last line has no line end
    g.label("b");
  };
  const auto db = build::build_guide(make);
  auto r = run_brevix(db, "TWO.ng", {"TWO"});
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.files.at("TWO_000"),
            "!short:one\r\n"
            " \r\ntwo\r\n \r\n       x\r\n\r\n" +
                std::string(255, ' ') +
                "\r\n"
                "!short:\r\n"
                "!short:three\r\r\n"
                "second\r\n!seealso: \r\n"
                "!short:again\r\n"
                "third");
  EXPECT_EQ(r.files.at("TWO_001"), "");
  EXPECT_EQ(r.files.at("TWO_002"), "");
  EXPECT_EQ(r.files.at("TWO.bat"), "ngc TWO_000\r\nngc TWO_001\r\nngc TWO_002\r\nngml TWO\r\n");
}

// A short entry that ends the database, none of whose lines has a target; a NUL as the first
// text byte gives an empty first line.
TEST(SourcePass, ShortEntryEndsTheDatabase) {
  const auto db = build::build_guide([](GuideBuilder& g) {
    g.header();
    g.menu("M", {{"a", g.at("a")}});
    g.label("a");
    g.short_entry({{"", -1}, {"last", -1}});
  });
  auto r = run_brevix(db, "END.ng", {"END"});
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.files.at("END_000"), "!short:\r\n!short:last\r\n");
}

// When the database ends inside an earlier range, the later ranges' sections are missing: the
// scan reports it before any source file is written.
TEST(SourcePass, DatabaseEndingInsideAnEarlierRange) {
  const auto db = build::build_guide([](GuideBuilder& g) {
    g.header();
    g.menu("M", {{"a", g.at("a")}, {"b", 100000}});
    g.label("a");
    g.long_entry("only\0"s);
  });
  auto r = run_brevix(db, "CUT.ng", {"CUT"});
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(r.console.find("ERROR 8 !  Database ends 99526 bytes too soon"), std::string::npos)
      << r.console;
  EXPECT_EQ(r.files.count("CUT_000"), 0u);
  EXPECT_EQ(r.files.at("CUT.bat"), "ngml CUT\r\n");
}

// See-also references: a title in the file being written, in another file, below the first
// file (the warning and ???), beyond the see-also count, and no room for titles at all.
TEST(SourcePass, SeeAlsoQualifiers) {
  const auto make = [](GuideBuilder& g) {
    g.header();
    g.menu("M", {{"a", g.at("a")}, {"b", g.at("b")}});
    g.label("a");
    g.long_entry(
        "A\0"s,
        std::vector<SeeAlso>{
            {"here", g.at("a") + 5}, {"there", g.at("b")}, {"nowhere", 10}, {"end", 1 << 30}});
    // Count 1 but two titles: the second has no target.
    g.long_entry("B\0"s, std::nullopt, {.size = 2 + 15, .text_len = 2});
    g.raw("\x01\x00"s + testing::le32(g.at("b")) + "one\0two\0\0"s);
    g.label("b");
    // Count 1 and no room for titles: no title byte is read.
    g.long_entry("C\0"s, std::nullopt, {.size = 2 + 7, .text_len = 2});
    g.raw("\x01\x00"s + testing::le32(g.at("a")) + "\x00"s);
    g.long_entry("D\0"s);
  };
  auto db = build::build_guide(make);
  auto r = run_brevix(db, "SEE.ng", {"SEE"});
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.files.at("SEE_000"),
            "A\r\n!seealso: \"here\" SEE_001.ngo:\"there\" SEE_???.ngo:\"nowhere\" "
            "SEE_001.ngo:\"end\"\r\n"
            "B\r\n!seealso: SEE_001.ngo:\"one\" SEE_???.ngo:\"two\"\r\n");
  EXPECT_EQ(r.files.at("SEE_001"), "C\r\n!seealso: SEE_000.ngo:\"\"\r\nD\r\n");
  // One warning per target in no file, on the open progress line.
  const std::string w = " WARNING - Database error ! ...";
  EXPECT_NE(r.console.find("SEE_000 ..." + w + w + " "), std::string::npos) << r.console;
}

std::string named(const char* prefix, int k) {
  std::string s = prefix;
  s += std::to_string(k);
  return s;
}

// Additional file numbers beyond what one byte could carry keep their own numbers and names.
TEST(SourcePass, ManyAdditionalFiles) {
  const int extra = 240;
  const auto make = [](GuideBuilder& g) {
    g.header();
    g.menu("M", {{"a", g.at("a")}, {"b", g.at("b")}});
    g.label("a");
    std::vector<Line> lines;
    for (int k = 0; k < extra; ++k) {
      lines.push_back({named("to ", k), g.at(named("x", k))});
    }
    g.short_entry(lines);
    g.long_entry("unmatched\0"s);
    g.label("b");
    g.long_entry("b\0"s);
    for (int k = 0; k < extra; ++k) {
      g.label(named("x", k));
      g.long_entry(std::to_string(k) + "\0"s);
    }
  };
  auto r = run_brevix(build::build_guide(make), "MANY.ng", {"MANY"});
  EXPECT_EQ(r.status, 0) << r.console.substr(r.console.size() - 300);
  EXPECT_EQ(r.files.at("MANY_241"), "239\r\n");
  EXPECT_NE(r.files.at("MANY_000").find("!short:to 239\r\n!file: MANY_241.ngo\r\n"),
            std::string::npos);
  EXPECT_NE(r.files.at("MANY.bat").find("ngc MANY_241\r\nngml MANY\r\n"), std::string::npos);
  EXPECT_EQ(r.files.size(), 3u + 2 + extra);
}

// Errors found by the source pass's walk leave the current source file cut off where it failed.
TEST(SourcePass, ErrorReportLeavesFilesWrittenSoFar) {
  const auto db = build::build_guide([](GuideBuilder& g) {
    g.header();
    g.menu("M", {{"a", g.at("a")}});
    g.label("a");
    g.long_entry("fine\0"s);
    g.raw("\x09");
  });
  auto r = run_brevix(db, "ERR.ng", {"ERR"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.console.find("ERROR 3 !  Cannot recognize section # 9"), std::string::npos);
  EXPECT_EQ(r.files.at("ERR.bat"), "ngml ERR\r\n");  // the scan found it: no ngc line yet
}

// No file named temp is ever created, read or deleted: a user's file of that name survives.
TEST(SourcePass, UserFileNamedTempIsUntouched) {
  TempDir dir;
  testing::write_file(dir.path() / "DEMO.ng", testing::as_string(build::sample_guide()));
  testing::write_file(dir.path() / "temp", "my notes\n");
  auto r = testing::run_brevix_in(dir.path(), {"DEMO"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.files.at("temp"), "my notes\n");
}

// A full disk while any output file is written is error 7, never the success line; the files
// finished before stand complete. On a small tmpfs (where the test may mount one) the space
// runs out in each output file in turn, the batch file last; everywhere, a file size limit
// stops the first source file, the first file larger than it.
TEST(SourcePass, WriteErrorsAreReported) {
  const auto db = build::sample_guide();
  const std::vector<std::string> order = {"DEMO",     "DEMO_000", "DEMO_001",
                                          "DEMO_002", "DEMO_003", "DEMO.bat"};
  const auto expected = [](const std::string& name) {
    return testing::read_file(BREVIX_SOURCE_DIR "/examples/expected/" + name);
  };
  const auto check = [&](const testing::ExeRun& r, const std::map<std::string, std::string>& out,
                         std::size_t fails) {
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ERROR 7 !  Write error - possibly out of disk space"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("SUCCESSFUL"), std::string::npos);
    for (std::size_t k = 0; k < fails; ++k) {
      EXPECT_EQ(out.at(order[k]), expected(order[k])) << order[k];
    }
    for (const auto& [name, bytes] : out) {
      EXPECT_FALSE(name.starts_with(".brevix-")) << name;
    }
  };
  TempDir dir;
  testing::write_file(dir.path() / "DEMO.ng", testing::as_string(db));
  {
    // The limit holds for the console's file too: a guide whose one source file is larger than
    // all the rest.
    SCOPED_TRACE("a file size limit");
    const auto big = build::build_guide([](GuideBuilder& g) {
      g.header("Big");
      g.menu("M", {{"Only", g.at("e")}});
      g.label("e");
      g.long_entry(std::string(20000, 'x') + "\0"s);
    });
    testing::write_file(dir.path() / "BIG.ng", testing::as_string(big));
    auto r = testing::run_exe(BREVIX_EXE, dir.path(), {"-o", "limited", "BIG"}, "", 8192);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ERROR 7 !  Write error - possibly out of disk space"), std::string::npos)
        << r.out;
    const auto files = testing::list_files(dir.path() / "limited");
    EXPECT_EQ(files.at("BIG").substr(0, 11), "!name: Big\r");
    EXPECT_EQ(files.at("BIG_000").size(), 8192u);  // what was written stands, as it always did
    EXPECT_EQ(files.size(), 3u);
  }
  for (std::size_t fails = 0; fails < order.size(); ++fails) {
    SCOPED_TRACE("no room for " + order[fails]);
    const auto out = dir.path() / ("disk" + std::to_string(fails));
    // Each file of the sample takes one page; the pages before the one that fails are free.
    testing::SmallDisk disk(out, 8, 8 - static_cast<int>(fails));
    if (!disk.mounted()) {
      GTEST_SKIP() << "no small tmpfs can be mounted here (not root, or a container forbids "
                      "it); the file size limit stood in for a full disk";
    }
    auto r = testing::run_exe(BREVIX_EXE, dir.path(), {"-o", out.filename().string(), "DEMO"});
    auto files = testing::list_files(out);
    files.erase(".filler");
    check(r, files, fails);
    if (order[fails] == "DEMO.bat") {
      EXPECT_NE(r.out.find("cannot write to '" + out.filename().string() +
                           "/DEMO.bat': no space left on device\n"),
                std::string::npos)
          << r.out;
    }
  }
}

// The sample guide in examples/ is what the builder makes, and converts as the README shows.
TEST(SourcePass, SampleGuideIsCurrent) {
  EXPECT_EQ(testing::read_file(BREVIX_SOURCE_DIR "/examples/DEMO.ng"),
            testing::as_string(build::sample_guide()));
  auto r = run_brevix(build::sample_guide(), "DEMO.ng", {"DEMO"});
  EXPECT_EQ(r.status, 0);
  for (const auto& [name, bytes] : r.files) {
    if (name != "DEMO.ng") {
      EXPECT_EQ(bytes, testing::read_file(BREVIX_SOURCE_DIR "/examples/expected/" + name)) << name;
    }
  }
  EXPECT_EQ(r.files.size(), 7u);
}

// A short entry line that expands to more than the output buffer holds at once.
TEST(SourcePass, VeryLongShortLine) {
  std::string wide;
  for (int k = 0; k < 1200; ++k) {
    wide += "x\xFF\xFF";  // a character and a run of 255 spaces
  }
  const auto db = build::build_guide([&](GuideBuilder& g) {
    g.header();
    g.menu("M", {{"a", g.at("a")}});
    g.label("a");
    g.short_entry({{wide, -1}});
  });
  auto r = run_brevix(db, "WIDE.ng", {"WIDE"});
  EXPECT_EQ(r.status, 0);
  std::string expected = "!short:";
  for (int k = 0; k < 1200; ++k) {
    expected += "x" + std::string(255, ' ');
  }
  EXPECT_EQ(r.files.at("WIDE_000"), expected + "\r\n");
}

// The synthetic guides that the benchmark measures are sound: they convert with success, with
// additional files and without warnings.
TEST(SourcePass, SyntheticGuideConverts) {
  const auto db = build::synthetic_guide(3 << 20, 1);
  auto r = run_brevix(db, "SYN.ng", {"SYN"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.console.find("SUCCESSFUL - Created 52 source files !"), std::string::npos)
      << r.console.substr(0, 2000);
  EXPECT_NE(r.console.find("ADDITIONAL SOURCE FILES"), std::string::npos);
  EXPECT_EQ(r.console.find("WARNING"), std::string::npos);
  EXPECT_EQ(r.files.size(), 3u + 52);
}

}  // namespace
}  // namespace brevix
