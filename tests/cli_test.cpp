// The brevix binary from the command line: arguments, names, opens, exit statuses.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace brevix {
namespace {

using build::GuideBuilder;
using namespace std::string_literals;
using testing::banner;
using testing::run_brevix;
using testing::run_brevix_in;
using testing::TempDir;

// One menu item opening one long entry.
build::Bytes tiny_guide() {
  return build::build_guide([](GuideBuilder& g) {
    g.header("Tiny");
    g.menu("M", {{"Only", g.at("e")}});
    g.label("e");
    g.long_entry("hello\0"s);
  });
}

std::map<std::string, std::string> tiny_outputs(const std::string& base) {
  const std::string src = base.substr(0, 4) + "_000";
  return {
      {base, "!name: Tiny\r\n!credits:\r\n\r\n\r\n\r\n\r\n\r\n\r\n!menu: M\r\n" +
                 std::string(7, ' ') + "Only" + std::string(29, ' ') + " " + src + ".ngo\r\n"},
      {base + ".bat", "ngc " + src + "\r\nngml " + base + "\r\n"},
      {src, "hello\r\n"},
  };
}

std::string tiny_console(const std::string& base) {
  return banner() +
         "    detected   1 original source files\n"
         "    ... searching for additional files\n"
         "\nBrevix detected 1 + 0 source files ...\n\n"
         "    writing batch & menu file... 93% complete\n"
         "    writing to file " +
         std::string(8 - std::min<std::size_t>(4, base.size()) - 4, ' ') + base.substr(0, 4) +
         "_000 ...\n\nSUCCESSFUL - Created 1 source files !\n\n";
}

TEST(Cli, NoArgument) {
  TempDir dir;
  auto r = run_brevix_in(dir.path(), {});
  EXPECT_EQ(r.console, banner() + "You must supply a database name !\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.files.empty());
}

TEST(Cli, HelpAndVersionTouchNoFile) {
  for (const char* arg : {"-h", "--help", "--version"}) {
    TempDir dir;
    auto r = run_brevix_in(dir.path(), {arg, "GUIDE"});
    EXPECT_EQ(r.status, 0) << arg;
    EXPECT_EQ(r.console.substr(0, banner().size()), banner()) << arg;
    const bool usage = std::string(arg) != "--version";
    EXPECT_EQ(r.console.find("usage: brevix") != std::string::npos, usage) << arg;
    EXPECT_TRUE(r.files.empty()) << arg;
  }
}

TEST(Cli, MissingDatabase) {
  TempDir dir;
  auto r = run_brevix_in(dir.path(), {"GUIDE"});
  EXPECT_EQ(r.console, banner() + "cannot read 'GUIDE.ng'\n\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.files.empty());
}

// The base name ends at the first point; GUIDE.NG is found when GUIDE.ng is not there.
TEST(Cli, ArgumentsOpenTheRightDatabase) {
  struct Case {
    const char* db_file;
    std::vector<std::string> args;
    const char* base;
  } cases[] = {
      {"GUIDE.ng", {"GUIDE"}, "GUIDE"},
      {"GUIDE.ng", {"GUIDE.ng"}, "GUIDE"},
      {"GUIDE.ng", {"GUIDE.xyz"}, "GUIDE"},
      {"A.ng", {"A.B.C"}, "A"},
      {"GUIDE.NG", {"GUIDE"}, "GUIDE"},
      {"GUIDE.ng", {"GUIDE", "OTHER", "--help"}, "GUIDE"},  // further arguments are ignored
      {"AVERYLONGBASENAME.ng", {"AVERYLONGBASENAME"}, "AVERYLONGBASENAME"},
  };
  for (const auto& c : cases) {
    auto r = run_brevix(tiny_guide(), c.db_file, c.args);
    auto expected = tiny_outputs(c.base);
    expected[c.db_file] = testing::as_string(tiny_guide());
    EXPECT_EQ(r.files, expected) << c.db_file;
    EXPECT_EQ(r.console, tiny_console(c.base)) << c.db_file;
    EXPECT_EQ(r.status, 0) << c.db_file;
  }
}

// An argument that begins with a point has an empty base name: the database ".ng", the batch
// file ".bat" and a menu file without a name, which cannot be created.
TEST(Cli, ArgumentBeginningWithAPoint) {
  auto r = run_brevix(tiny_guide(), ".ng", {".ng"});
  EXPECT_EQ(r.console, banner() + "cannot write to ''\n\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.files.at(".bat"), "ngml \r\n");
  EXPECT_EQ(r.files.size(), 2u);
  TempDir dir;
  r = run_brevix_in(dir.path(), {".hidden"});
  EXPECT_EQ(r.console, banner() + "cannot read '.ng'\n\n");
  EXPECT_EQ(r.status, 1);
}

// When the menu file cannot be created, the batch file holds the ngml line alone.
TEST(Cli, MenuFileCannotBeCreated) {
  TempDir dir;
  testing::write_file(dir.path() / "GUIDE.ng", testing::as_string(tiny_guide()));
  std::filesystem::create_directory(dir.path() / "GUIDE");
  auto r = run_brevix_in(dir.path(), {"GUIDE"});
  EXPECT_EQ(r.console, banner() + "cannot write to 'GUIDE'\n\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.files.at("GUIDE.bat"), "ngml GUIDE\r\n");
  EXPECT_EQ(r.files.size(), 2u);
}

TEST(Cli, BatchFileCannotBeCreated) {
  TempDir dir;
  testing::write_file(dir.path() / "GUIDE.ng", testing::as_string(tiny_guide()));
  std::filesystem::create_directory(dir.path() / "GUIDE.bat");
  auto r = run_brevix_in(dir.path(), {"GUIDE"});
  EXPECT_EQ(r.console, banner() + "cannot write to 'GUIDE.bat'\n\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.files.size(), 1u);
}

// An error report ends the run with status 1; the batch file still ends with the ngml line.
TEST(Cli, ErrorReportExitsWithOne) {
  GuideBuilder g;
  g.header();
  g.raw("\x07");
  auto r = run_brevix(g.bytes(), "BAD.ng", {"BAD"});
  EXPECT_EQ(r.status, 1);
  // The header check fails before the detection lines; the finish adds the last line feed.
  EXPECT_EQ(r.console, banner() +
                           "\n\nERROR 1 !  Header is 1 bytes too short\n\n"
                           "    Byte number = 378\n    EOF = 379\n\n\n");
  EXPECT_EQ(r.files.at("BAD.bat"), "ngml BAD\r\n");
  EXPECT_EQ(r.files.at("BAD"), "");
  EXPECT_EQ(r.files.size(), 3u);
}

}  // namespace
}  // namespace brevix
