// The brevix binary from the command line: arguments, names, opens, exit statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>

#include "brevix_version.h"
#include "cli/command_line.h"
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
  // The guide is built in memory each time tiny_guide is called, so the cases below compare two
  // separately built copies of it byte for byte.
  return build::build_guide([](GuideBuilder& g) {
    g.header("Tiny");
    // The only menu item points at label "e", which is laid down on the next line, right before
    // the long entry, so that item opens this one entry.
    g.menu("M", {{"Only", g.at("e")}});
    g.label("e");
    // The "s" literal makes a std::string that keeps the embedded NUL, which a plain character
    // pointer would cut off.
    g.long_entry("hello\0"s);
  });
}

std::map<std::string, std::string> tiny_outputs(const std::string& base) {
  // Source files are named from at most four characters of the base name plus "_000": "GUIDE"
  // gives "GUID_000", and "A" gives "A_000" because substr stops at the string's end.
  const std::string src = base.substr(0, 4) + "_000";
  // Three outputs are expected: a menu file named as the base, a batch file that compiles the one
  // source and then links the menu, and the source holding the entry text with CRLF line ends. The
  // menu line pads "Only" to a fixed column before naming the source's ".ngo".
  return {
      {base, "!name: Tiny\r\n!credits:\r\n\r\n\r\n\r\n\r\n\r\n\r\n!menu: M\r\n" +
                 std::string(7, ' ') + "Only" + std::string(29, ' ') + " " + src + ".ngo\r\n"},
      {base + ".bat", "ngc " + src + "\r\nngml " + base + "\r\n"},
      {src, "hello\r\n"},
  };
}

// What brevix --version prints: the version line first.
std::string version_text() {
  return "brevix "s + kVersion + "\n" + kVersionNotice;
}

std::string tiny_console(const std::string& base) {
  // The padding is 8 - min(4, size) - 4 spaces, so the source name fills eight columns: "GUIDE"
  // gives 0 spaces before "GUID_000", and "A" gives 3 spaces before "A_000".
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
  // With no argument, the banner and this complaint are the whole output, and the directory stays
  // empty.
  EXPECT_EQ(r.console, banner() + "You must supply a database name !\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.files.empty());
}

// --help shows the banner and the usage; --version only the version, without the banner.
TEST(Cli, HelpAndVersionTouchNoFile) {
  // Each option runs in a fresh directory that holds no database, so any attempt to use "GUIDE"
  // would show up as a message or a written file.
  for (const char* arg : {"-h", "--help", "--version"}) {
    TempDir dir;
    auto r = run_brevix_in(dir.path(), {arg, "GUIDE"});
    EXPECT_EQ(r.status, 0) << arg;
    // --version is compared whole, while help is checked only by its banner prefix and the
    // presence of the usage line.
    if (std::string(arg) == "--version") {
      EXPECT_EQ(r.console, version_text());
    } else {
      EXPECT_EQ(r.console.substr(0, banner().size()), banner()) << arg;
      EXPECT_NE(r.console.find("usage: brevix"), std::string::npos) << arg;
    }
    EXPECT_TRUE(r.files.empty()) << arg;
  }
}

TEST(Cli, MissingDatabase) {
  TempDir dir;
  auto r = run_brevix_in(dir.path(), {"GUIDE"});
  // The message names both extension spellings that were tried and ends with a blank line.
  EXPECT_EQ(
      r.console,
      banner() + "cannot read 'GUIDE.ng': no such file (tried 'GUIDE.ng' and 'GUIDE.NG')\n\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.files.empty());
}

// The base name ends at the first point; GUIDE.NG is found when GUIDE.ng is not there.
TEST(Cli, ArgumentsOpenTheRightDatabase) {
  // db_file is the name the database is stored under, and base is the name every output must be
  // derived from.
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
      {"GUIDE.ng", {"--", "GUIDE.ng"}, "GUIDE"},  // (several databases: collection_test)
      {"AVERYLONGBASENAME.ng", {"AVERYLONGBASENAME"}, "AVERYLONGBASENAME"},
  };
  for (const auto& c : cases) {
    auto r = run_brevix(tiny_guide(), c.db_file, c.args);
    auto expected = tiny_outputs(c.base);
    // The database itself is among the listed files, so it is added to the expected outputs.
    expected[c.db_file] = testing::as_string(tiny_guide());
    EXPECT_EQ(r.files, expected) << c.db_file;
    EXPECT_EQ(r.console, tiny_console(c.base)) << c.db_file;
    EXPECT_EQ(r.status, 0) << c.db_file;
  }
}

// When the menu file cannot be created, the batch file holds the ngml line alone.
TEST(Cli, MenuFileCannotBeCreated) {
  TempDir dir;
  testing::write_file(dir.path() / "GUIDE.ng", testing::as_string(tiny_guide()));
  // A directory already holds the menu file's name, so the menu cannot be written; the batch file
  // then keeps only its ngml line, and the database and batch file are the only files left.
  std::filesystem::create_directory(dir.path() / "GUIDE");
  auto r = run_brevix_in(dir.path(), {"GUIDE"});
  EXPECT_EQ(r.console, banner() + "cannot write to 'GUIDE': is a directory\n\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.files.at("GUIDE.bat"), "ngml GUIDE\r\n");
  EXPECT_EQ(r.files.size(), 2u);
}

TEST(Cli, BatchFileCannotBeCreated) {
  TempDir dir;
  testing::write_file(dir.path() / "GUIDE.ng", testing::as_string(tiny_guide()));
  std::filesystem::create_directory(dir.path() / "GUIDE.bat");
  auto r = run_brevix_in(dir.path(), {"GUIDE"});
  EXPECT_EQ(r.console, banner() + "cannot write to 'GUIDE.bat': is a directory\n\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.files.size(), 1u);
}

// An error report ends the run with status 1; the batch file still ends with the ngml line.
TEST(Cli, ErrorReportExitsWithOne) {
  GuideBuilder g;
  g.header();
  // One raw byte after the header makes the file whose end the message gives as 379, with 378 as
  // the byte number.
  g.raw("\x07");
  auto r = run_brevix(g.bytes(), "BAD.ng", {"BAD"});
  EXPECT_EQ(r.status, 1);
  // The header check fails before the detection lines; the finish adds the last line feed.
  EXPECT_EQ(r.console, banner() +
                           "\n\nERROR 1 !  Header is 1 bytes too short\n\n"
                           "    Byte number = 378\n    EOF = 379\n\n\n");
  EXPECT_EQ(r.files.at("BAD.bat"), "ngml BAD\r\n");
  // The menu file is created but stays empty, and together with the database and the batch file
  // this makes three files.
  EXPECT_EQ(r.files.at("BAD"), "");
  EXPECT_EQ(r.files.size(), 3u);
}

}  // namespace
}  // namespace brevix

namespace brevix {
namespace {

namespace fs = std::filesystem;

// Every file below a directory, by its path relative to it; directories as "<dir>".
std::map<std::string, std::string> list_tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  // The walk is recursive, so nested outputs appear under relative paths such as "out/x/GUIDE",
  // and each directory on the way appears as "<dir>".
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    files[rel] = e.is_directory() ? "<dir>" : testing::read_file(e.path());
  }
  return files;
}

std::string usage_after(const std::string& message) {
  // A usage error shows the banner, then the message prefixed with "brevix: ", then a blank line
  // and the usage line.
  return banner() + "brevix: " + message +
         "\n\nusage: brevix [--salvage] [-o DIR] [-r] [-j N] [--] DATABASE[.ng]...\n";
}

// Paths and options: where the database is looked for, where the files go, what the messages
// name. Files are named from the base name alone, also inside the batch and menu files.
TEST(Cli, PathsAndOptions) {
  const std::string db = testing::as_string(tiny_guide());
  // outputs_in prefixes each output name with a directory: "d/" gives "d/GUIDE", "d/GUIDE.bat" and
  // "d/GUID_000".
  auto outputs_in = [](const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& [name, bytes] : tiny_outputs("GUIDE")) {
      files[dir + name] = bytes;
    }
    return files;
  };
  struct Case {
    const char* what;
    std::vector<std::string> dirs;  // made before the run
    std::string db_at;              // where the database lies
    std::vector<std::string> args;
    // An empty console with status 0 stands for the tiny guide's usual console. An empty console
    // with status 1 is the unwritable-source case, which is checked by substring instead.
    std::string console;  // whole; empty: a successful conversion of the tiny guide
    int status;
    std::map<std::string, std::string> written;  // beside the database and the made dirs
  };
  const Case cases[] = {
      {"what tab completion types", {}, "GUIDE.ng", {"./GUIDE.ng"}, "", 0, outputs_in("")},
      {"a point in a directory name",
       {"v1.2"},
       "v1.2/GUIDE.ng",
       {"v1.2/GUIDE"},
       "",
       0,
       outputs_in("v1.2/")},
      {"the files go where the database lies",
       {"d"},
       "d/GUIDE.ng",
       {"d/GUIDE.ng"},
       "",
       0,
       outputs_in("d/")},
      {"-o makes the directory with its parents",
       {"d"},
       "d/GUIDE.ng",
       {"-o", "out/x", "d/GUIDE"},
       "",
       0,
       [&] {
         // -o creates both "out" and "out/x", so both appear in the tree as directories.
         auto f = outputs_in("out/x/");
         f["out"] = f["out/x"] = "<dir>";
         return f;
       }()},
      {"--output-dir=DIR behind the database",
       {},
       "GUIDE.ng",
       {"GUIDE", "--output-dir=o"},
       "",
       0,
       [&] {
         auto f = outputs_in("o/");
         f["o"] = "<dir>";
         return f;
       }()},
      {"--output-dir DIR, an existing one",
       {"o"},
       "GUIDE.ng",
       {"--output-dir", "o/", "GUIDE"},
       "",
       0,
       outputs_in("o/")},
      {"-- ends the options", {}, "-odd.ng", {"--", "-odd"}, "", 0, {}},
      {"a missing database in a directory",
       {"d"},
       "d/OTHER.ng",
       {"d/GUIDE"},
       banner() +
           "cannot read 'd/GUIDE.ng': no such file (tried 'd/GUIDE.ng' and 'd/GUIDE.NG')\n\n",
       1,
       {}},
      {"a batch file that cannot be written",
       {"d", "d/GUIDE.bat"},
       "d/GUIDE.ng",
       {"d/GUIDE"},
       banner() + "cannot write to 'd/GUIDE.bat': is a directory\n\n",
       1,
       {}},
      {"a source file that cannot be written",
       {"o", "o/GUID_000"},
       "GUIDE.ng",
       {"-o", "o", "GUIDE"},
       "",
       1,
       {}},
      {"an output directory that cannot be made",
       {},
       "GUIDE.ng",
       {"-o", "GUIDE.ng/x", "GUIDE"},
       banner() + "cannot create directory 'GUIDE.ng/x': 'GUIDE.ng' is not a directory\n\n",
       1,
       {}},
      {"an unknown option",
       {},
       "GUIDE.ng",
       {"--bogus", "GUIDE"},
       usage_after("unknown option '--bogus'"),
       1,
       {}},
      {"-o without a directory",
       {},
       "GUIDE.ng",
       {"GUIDE", "-o"},
       usage_after("option '-o' needs a directory"),
       1,
       {}},
      {"--help behind the database",
       {},
       "GUIDE.ng",
       {"GUIDE", "-o", "o", "--help"},
       banner() + "usage: brevix [--salvage] [-o DIR] [-r] [-j N] [--] DATABASE[.ng]...\n",
       0,
       {}},
      {"--version anywhere",
       {},
       "GUIDE.ng",
       {"-o", "o", "GUIDE", "--version"},
       version_text(),
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::map<std::string, std::string> expected = c.written;
    for (const auto& d : c.dirs) {
      fs::create_directories(dir.path() / d);
      // Made directories are listed under their normalised relative path, the form list_tree
      // produces. Those named like an output, such as "d/GUIDE.bat" or "o/GUID_000", therefore
      // count as "<dir>".
      expected[fs::path(d).lexically_normal().string()] = "<dir>";
    }
    testing::write_file(dir.path() / c.db_at, db);
    expected[c.db_at] = db;
    auto r = run_brevix_in(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status) << r.console;
    if (c.console.empty() && c.status == 0) {
      // Only the "-odd" case converts under a base name other than "GUIDE".
      EXPECT_EQ(r.console, tiny_console(c.db_at == "-odd.ng" ? "-odd" : "GUIDE"));
    } else if (c.console.empty()) {
      // Detection and progress lines come before the write failure, so only the failure message is
      // searched for.
      EXPECT_NE(r.console.find("cannot write to 'o/GUID_000': is a directory\n"), std::string::npos)
          << r.console;
    } else {
      EXPECT_EQ(r.console.substr(0, c.console.size()), c.console);
    }
    auto files = list_tree(dir.path());
    // The "-odd" case lists no expected outputs, so its four files are checked here: the database,
    // menu, batch and "-odd_000" source, whose name is the base cut to four characters.
    if (c.db_at == "-odd.ng") {
      EXPECT_EQ(files.size(), 4u);
      EXPECT_EQ(files.at("-odd_000"), "hello\r\n");
      EXPECT_EQ(files.at("-odd.bat"), "ngc -odd_000\r\nngml -odd\r\n");
    } else if (c.status == 0 || c.console.empty() == false) {
      EXPECT_EQ(files, expected);
    }
  }
}

// The rule under the banner is drawn in UTF-8 on a terminal that shows UTF-8, and in the old
// code page's bytes everywhere else.
TEST(Cli, RuleOnAUtf8Terminal) {
  auto rule_on_terminal = [](const char* lang) {
    // The child's standard output is the slave side of a pseudo-terminal, so the program sees a
    // terminal and its locale picks the encoding; the parent reads what was drawn from the master
    // side.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    const std::string slave = ptsname(master);
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = open(slave.c_str(), O_RDWR);
      dup2(fd, 1);
      // LC_ALL and LC_CTYPE take precedence over LANG in the locale lookup, so both are removed to
      // let LANG decide.
      unsetenv("LC_ALL");
      unsetenv("LC_CTYPE");
      setenv("LANG", lang, 1);
      // With no arguments, the program prints the banner and the missing-database message and
      // exits, which is enough output to see the rule.
      execl(BREVIX_EXE, BREVIX_EXE, nullptr);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::string text;
    char buf[4096];
    // Reading starts only after the child has exited, and it stops once 200 ms pass without data
    // or a read returns nothing or fails.
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) {
        break;
      }
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) {
        break;
      }
      text.append(buf, static_cast<std::size_t>(n));
    }
    close(master);
    const std::size_t end = text.rfind("\r\n\r\n");  // the terminal turns \n into \r\n
    // The rule is the line just before the last blank line: it ends at the last "\r\n\r\n" and
    // starts right after the CRLF before that.
    const std::size_t start = text.rfind("\r\n", end - 1) + 2;
    return text.substr(start, end - start);
  };
  std::string utf8_rule;
  // Both rules are 70 characters wide: on a UTF-8 terminal each is the three-byte U+2500, and
  // otherwise each is the single byte 0xC4.
  for (int k = 0; k < 70; ++k) {
    utf8_rule += "\u2500";
  }
  EXPECT_EQ(rule_on_terminal("en_US.UTF-8"), utf8_rule);
  EXPECT_EQ(rule_on_terminal("C"), std::string(70, '\xC4'));
  // Redirected output never changes.
  TempDir dir;
  EXPECT_EQ(run_brevix_in(dir.path(), {}).console,
            banner() + "You must supply a database name !\n");
}

}  // namespace
}  // namespace brevix

namespace brevix {
namespace {

// The command line with a program's own options beside -o: each row an argument vector and
// what it gives (the options as name=value, the operands, or the error).
TEST(CommandLine, OwnOptionsBesideTheCommonOnes) {
  // "force" takes no value, "format" also answers to -f, and "codepage" is long only. Each third
  // field is the value's name that appears in a "needs ..." error; it is empty for the flag.
  static constexpr OptionDef kOwn[] = {
      {"force", 0, ""}, {"format", 'f', "a format"}, {"codepage", 0, "a code page"}};
  struct Row {
    std::vector<const char*> args;
    std::string options;  // "name=value;" each, in name order; "-o=DIR;" first
    std::string operands;
    std::string error;
  };
  // An option given twice keeps its last value, as the codepage row shows with 437, and attached
  // forms such as "-fjson" or "--format=" are split like separate ones.
  const Row rows[] = {
      {{"G"}, "", "G;", ""},
      {{"-f", "json", "G"}, "format=json;", "G;", ""},
      {{"G", "-fjson"}, "format=json;", "G;", ""},
      {{"--format=markdown", "G", "--force"}, "force=;format=markdown;", "G;", ""},
      {{"--format", "text", "-o", "out", "G"}, "-o=out;format=text;", "G;", ""},
      {{"--codepage=866", "--codepage", "437", "G"}, "codepage=437;", "G;", ""},
      {{"--", "--force"}, "", "--force;", ""},
      {{"-f"}, "", "", "option '-f' needs a format"},
      {{"--format="}, "", "", "option '--format' needs a format"},
      {{"--codepage", ""}, "", "", "option '--codepage' needs a code page"},
      {{"--force=yes"}, "", "", "option '--force' takes no value"},
      {{"--forced"}, "", "", "unknown option '--forced'"},
      {{"-x", "G"}, "", "", "unknown option '-x'"},
      {{"-o"}, "", "", "option '-o' needs a directory"},
      {{"--output-dir="}, "", "", "option '--output-dir' needs a directory"},
  };
  for (const Row& row : rows) {
    std::vector<const char*> argv{"prog"};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    const CommandLine cl = parse_command_line(static_cast<int>(argv.size()), argv.data(), kOwn);
    // -o is kept apart from the program's own options, in output_dir, so it is printed first.
    std::string options = cl.output_dir ? "-o=" + *cl.output_dir + ";" : "";
    for (const auto& [name, value] : cl.options) {
      options += name + "=" + value + ";";
    }
    std::string operands;
    for (const auto& o : cl.operands) {
      operands += o + ";";
    }
    const std::string where = row.args.empty() ? "" : row.args[0];
    EXPECT_EQ(cl.error, row.error) << where;
    // Options and operands are compared only when no error is expected, since what an error leaves
    // in them is not checked.
    if (row.error.empty()) {
      EXPECT_EQ(options, row.options) << where;
      EXPECT_EQ(operands, row.operands) << where;
    }
  }
}

}  // namespace
}  // namespace brevix
