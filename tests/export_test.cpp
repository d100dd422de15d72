// brevix-export: the command end to end, the sample guide's JSON, Markdown and text as checked
// in, generated guides (the JSON read back against the guide, valid against the schema; every
// line in the text; every Markdown link resolving, by the CommonMark parser), damaged guides,
// and a guide in code page 866.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "brevix_version.h"
#include "export/program.h"
#include "guide/code_page.h"
#include "guide/file_table.h"
#include "guide/guide.h"
#include "guide/naming.h"
#include "html/program.h"
#include "json_value.h"
#include "russian_guide.h"
#include "sample_guide.h"
#include "synthetic_guide.h"
#include "test_support.h"

namespace brevix {
namespace {

namespace fs = std::filesystem;
using build::Bytes;
using build::GuideBuilder;
using build::SeeAlso;
using testing::Json;
using namespace std::string_literals;

// Root of the source tree, from which the checked-in examples, the schema and the checker script
// are read.
const fs::path kSource = BREVIX_SOURCE_DIR;

// ---- Running brevix-export.

struct ExportRun {
  // Stays -1 unless a run sets it; both the in-process run and the binary run fill all three
  // fields.
  int status = -1;
  std::string out;
  std::string err;
};

// brevix-export in this process.
ExportRun run_export(const std::vector<std::string>& args) {
  // argv[0] is the program name and the array ends in a null pointer, as a main function receives
  // it. The count passed below leaves out that terminator, so for {"-f","json","X"} the array has
  // five entries and argc is 4. Standard output and error both go to captured files.
  std::vector<const char*> argv{"brevix-export"};
  for (const auto& a : args) {
    argv.push_back(a.c_str());
  }
  argv.push_back(nullptr);
  testing::Captured out;
  testing::Captured err;
  const int status = exporter::run(static_cast<int>(argv.size()) - 1, argv.data(), out.file(),
                                   err.file(), html::run);
  return {status, out.text(), err.text()};
}

// Maps every regular file below dir to its whole contents, keyed by its path relative to dir with
// forward slashes, such as "out/deep/DEMO.txt"; directories themselves give no entry.
std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) {
      files[fs::relative(e.path(), dir).generic_string()] = testing::read_file(e.path());
    }
  }
  return files;
}

// An ExportRun of a separate process, plus the files that are present after the run.
struct BinaryRun : ExportRun {
  std::map<std::string, std::string> files;  // every file below the directory afterwards
};

// Runs a binary with args in dir; standard output and error are captured apart.
BinaryRun run_binary(const char* exe, const fs::path& dir, const std::vector<std::string>& args) {
  // The executable runs with dir as its working directory, so relative names in args such as
  // "DEMO.ng" or "-o out/deep" resolve inside dir. The tree is taken after the process has ended,
  // so it also holds the files laid down before the run.
  const testing::ExeRun run = testing::run_exe(exe, dir, args);
  BinaryRun r;
  r.status = run.status;
  r.out = run.out;
  r.err = run.err;
  r.files = tree(dir);
  return r;
}

// ---- The checkers: python3 with jsonschema, and cmark.

// Why the checkers cannot run here, or nothing.
std::string checkers_missing() {
  // BREVIX_PYTHON and BREVIX_CMARK are paths fixed at build time; an empty value, or one ending in
  // NOTFOUND, counts as missing. The checks run in order, so only the first thing missing is
  // reported.
  const std::string python = BREVIX_PYTHON;
  if (python.empty() || python.ends_with("NOTFOUND")) {
    return "python3 is missing";
  }
  // Asks the interpreter to import jsonschema, with its error output silenced; any nonzero status
  // from std::system counts as the module being missing.
  if (std::system((python + " -c 'import jsonschema' 2>/dev/null").c_str()) != 0) {
    return python + " has no jsonschema (Debian package python3-jsonschema)";
  }
  const std::string cmark = BREVIX_CMARK;
  if (cmark.empty() || cmark.ends_with("NOTFOUND")) {
    return "cmark is missing (Debian package cmark)";
  }
  // An empty string means everything is present; REQUIRE_CHECKERS tests only whether the string is
  // empty.
  return {};
}

// Skips a test that needs the checkers where they are missing, and fails it in CI.
#define REQUIRE_CHECKERS()                                                   \
  if (const std::string why = checkers_missing(); !why.empty()) {            \
    if (std::getenv("CI") != nullptr) {                                      \
      FAIL() << why;                                                         \
    }                                                                        \
    GTEST_SKIP() << why << "; the checks of the export formats are skipped"; \
  }

// Runs export_check.py; its report, and whether it found everything in order.
bool export_check(const std::vector<std::string>& args, std::string& report) {
  // cmark's directory goes first on PATH so the script finds that cmark, and each argument is
  // wrapped in single quotes for the shell. For the args {"json", "s.json", "a.json"}, the command
  // ends in " 'json' 's.json' 'a.json'".
  std::string command = "PATH=\"" + fs::path(BREVIX_CMARK).parent_path().string() + ":$PATH\" " +
                        BREVIX_PYTHON + " " + (kSource / "tests" / "export_check.py").string();
  for (const auto& a : args) {
    command += " '" + a + "'";
  }
  // The script's standard output is read to its end in 4096-byte pieces and appended to report;
  // only standard output is collected.
  std::FILE* p = popen(command.c_str(), "r");
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
    report.append(buf, n);
  }
  // pclose gives the command's exit status, so a nonzero exit from the script, or from the shell,
  // makes this false.
  return pclose(p) == 0;
}

void check_json_files(const std::vector<std::string>& files) {
  // The script's first argument picks the check and the second is the schema. All the JSON files
  // follow, so they are checked in a single run.
  std::vector<std::string> args{"json", (kSource / "share" / "guide.schema.json").string()};
  args.insert(args.end(), files.begin(), files.end());
  std::string report;
  EXPECT_TRUE(export_check(args, report)) << report;
}

// The texts of every list item and link of the Markdown files, as the parser reads them.
std::multiset<std::string> check_markdown_files(const fs::path& texts,
                                                const std::vector<std::string>& files) {
  // The script writes the texts it finds into the file at texts, one per line, and they are read
  // back below. A multiset keeps duplicates, so two list items with the same words count twice.
  std::vector<std::string> args{"markdown", texts.string()};
  args.insert(args.end(), files.begin(), files.end());
  std::string report;
  EXPECT_TRUE(export_check(args, report)) << report;
  std::multiset<std::string> found;
  const std::string all = testing::read_file(texts);
  // Splits the texts file at each newline, one entry for each line.
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = all.find('\n', at);
    found.insert(all.substr(at, end - at));
    at = end + 1;
  }
  return found;
}

// ---- The guide's values, for comparing with what was written.

std::string utf8(const guide::Text& t, const guide::CodePage& page = guide::CodePage::cp437()) {
  // Converts guide text to UTF-8 through the given code page, or code page 437 if none is passed;
  // every comparison with the written files uses this form.
  std::string s;
  page.append_utf8(s, t);
  return s;
}

// Drops leading and trailing spaces and turns each run of spaces into one. A space is added only
// before a non-space character that follows a space, and only once out holds something, so "  a
// b  " gives "a b". An all-space string gives "".
std::string squeeze(const std::string& s) {
  std::string out;
  for (std::size_t k = 0; k < s.size(); ++k) {
    if (s[k] != ' ') {
      if (!out.empty() && s[k - 1] == ' ') {
        out += ' ';
      }
      out += s[k];
    }
  }
  return out;
}

// Splits text at newlines into a set, so a repeated line counts once. A last line without a
// newline is kept, and an empty text gives an empty set: "a\nb" gives {"a","b"} and "a\n" gives
// {"a"}.
std::set<std::string> lines_of(const std::string& text) {
  std::set<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.insert(text.substr(at, end - at));
    // At the last line find returns npos, so at jumps to the end and the loop stops.
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// Calls visit(file, section) for every section of a sound guide, file by file, read through
// the reading API from each file's start to the next.
template <class Visit>
void for_each_section(guide::Guide& g, const FileTable& table, Visit visit) {
  // table.addr holds one more entry than there are files; the last entry marks where the final
  // file ends, so file f spans addr[f] up to addr[f+1]. Each read starts where the previous
  // section ended, and a failed read ends the walk with a test failure.
  for (int f = 0; f < table.file_count(); ++f) {
    for (std::int64_t at = table.addr[static_cast<std::size_t>(f)];
         at < table.addr[static_cast<std::size_t>(f) + 1];) {
      const guide::ReadResult r = g.read_at(at);
      ASSERT_TRUE(r.ok()) << at;
      visit(f, r.section);
      at = r.section.end;
    }
  }
}

// A target in the JSON against the stored one of a sound guide.
void expect_target(const Json& j, std::optional<std::int32_t> t, const FileTable& table,
                   const std::string& where) {
  // A missing target and a negative one both mean "no target", and either must be JSON null.
  // Otherwise the object names the target three ways: its offset, the section at that offset (the
  // same number), and the file holding it.
  if (!t || *t < 0) {
    EXPECT_TRUE(j.is_null()) << where;
    return;
  }
  ASSERT_FALSE(j.is_null()) << where;
  EXPECT_EQ(j["offset"].num(), *t) << where;
  EXPECT_EQ(j["section"].num(), *t) << where;
  EXPECT_EQ(j["file"].num(), table.file_of(*t)) << where;
}

// The JSON of a sound guide holds the guide, value by value.
void expect_json_is_guide(const Json& j, const Bytes& db, const std::string& base) {
  // The guide is read again from the bytes, so the JSON is compared against what the reader
  // returns. A file table with a scan error means the guide is not sound, and the comparison stops
  // at once.
  auto g = guide::Guide::from_memory(db.data(), db.size());
  const FileTable table = g.file_table();
  ASSERT_EQ(table.scan_error, 0);
  EXPECT_EQ(j["brevix_guide"].num(), 1);
  EXPECT_EQ(j["code_page"].num(), 437);
  EXPECT_EQ(j["title"].str(), utf8(g.title()));
  // Exactly five credit lines are compared, one by one.
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(j["credits"][k].str(), utf8(g.credits()[k]));
  }
  // Each count is asserted before its elements are indexed, so a length mismatch stops the
  // comparison there.
  ASSERT_EQ(j["menus"].arr().size(), g.menus().size());
  for (std::size_t m = 0; m < g.menus().size(); ++m) {
    const auto& menu = g.menus()[m];
    EXPECT_EQ(j["menus"][m]["title"].str(), utf8(menu.title));
    ASSERT_EQ(j["menus"][m]["items"].arr().size(), menu.items.size());
    for (std::size_t k = 0; k < menu.items.size(); ++k) {
      const Json& item = j["menus"][m]["items"][k];
      EXPECT_EQ(item["prompt"].str(), utf8(menu.items[k].prompt));
      expect_target(item["target"], menu.items[k].target, table, "menu item");
    }
  }
  ASSERT_EQ(j["files"].arr().size(), static_cast<std::size_t>(table.file_count()));
  // seen counts, for each file, the sections met so far. It serves as the index of that file's
  // next JSON section, and afterwards as the count the JSON must match.
  std::vector<std::size_t> seen(j["files"].arr().size());
  for_each_section(g, table, [&](int f, const guide::Section& s) {
    const Json& file = j["files"][static_cast<std::size_t>(f)];
    EXPECT_EQ(file["number"].num(), f);
    EXPECT_EQ(file["name"].str(), make_fn(base, f));
    // Files numbered below menu_file_count are "original" and the rest are "additional"; the name
    // is make_fn of the base and the file number.
    EXPECT_EQ(file["kind"].str(), f < table.menu_file_count ? "original" : "additional");
    EXPECT_EQ(file["start"].num(), table.addr[static_cast<std::size_t>(f)]);
    const Json& js = file["sections"][seen[static_cast<std::size_t>(f)]++];
    const std::string where = "section " + std::to_string(s.offset);
    EXPECT_EQ(js["offset"].num(), s.offset) << where;
    // A short section carries lines, each with an optional target; a long one carries plain lines
    // and a see-also list of titles with targets.
    if (s.is_short()) {
      EXPECT_EQ(js["kind"].str(), "short");
      const auto& lines = s.short_entry().lines;
      ASSERT_EQ(js["lines"].arr().size(), lines.size()) << where;
      for (std::size_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(js["lines"][k]["text"].str(), utf8(lines[k].text)) << where;
        expect_target(js["lines"][k]["target"], lines[k].target, table, where);
      }
    } else {
      EXPECT_EQ(js["kind"].str(), "long");
      const auto& e = s.long_entry();
      ASSERT_EQ(js["lines"].arr().size(), e.lines.size()) << where;
      for (std::size_t k = 0; k < e.lines.size(); ++k) {
        EXPECT_EQ(js["lines"][k].str(), utf8(e.lines[k])) << where;
      }
      ASSERT_EQ(js["see_also"].arr().size(), e.seealso.size()) << where;
      for (std::size_t k = 0; k < e.seealso.size(); ++k) {
        EXPECT_EQ(js["see_also"][k]["title"].str(), utf8(e.seealso[k].title)) << where;
        expect_target(js["see_also"][k]["target"], e.seealso[k].target, table, where);
      }
    }
  });
  // Every JSON file must list exactly the sections the walk found, so any extra section in the
  // JSON fails here.
  for (std::size_t f = 0; f < seen.size(); ++f) {
    EXPECT_EQ(j["files"][f]["sections"].arr().size(), seen[f]) << "file " << f;
  }
  // A sound guide leaves nothing outside its files and reports no damage.
  EXPECT_TRUE(j["further_sections"].arr().empty());
  EXPECT_TRUE(j["damage"].arr().empty());
}

// ---- The command.

const std::string kUsageStart = "usage: brevix-export [-f FORMAT] [-o DIR]";

TEST(ExportCommand, OptionsPathsAndExitStatus) {
  // demo holds the sample guide's bytes, and json, md and txt hold the checked-in expected
  // exports. cut drops the last 40 bytes, so the final section is truncated. read_line is the
  // report that each successful run prints first.
  const std::string demo = testing::as_string(build::sample_guide());
  const std::string json = testing::read_file(kSource / "examples" / "DEMO.json");
  const std::string md = testing::read_file(kSource / "examples" / "DEMO.md");
  const std::string txt = testing::read_file(kSource / "examples" / "DEMO.txt");
  const std::string read_line = "Read DEMO.ng: 2 menus, 4 source files, 8 sections.\n";
  const std::string cut = demo.substr(0, demo.size() - 40);
  struct Case {
    const char* name;
    std::map<std::string, std::string> before;  // files laid down first
    std::vector<std::string> args;
    int status;
    std::string out;                           // standard output, whole
    std::string err;                           // standard error, whole (its start for status 1)
    std::map<std::string, std::string> wrote;  // files written, whole (empty: content not checked)
  };
  // Each case names its inputs, the expected exit status and the expected outputs. Judging by the
  // cases, status 0 is success, 1 a refusal or failure, and 2 output written with damage reported.
  const Case cases[] = {
      {"help", {}, {"--help"}, 0, "", "", {}},
      {"version",
       {},
       {"--version"},
       0,
       "brevix-export " + std::string(kVersion) + "\n" + kVersionNotice,
       "",
       {}},
      {"no database", {}, {"-f", "json"}, 1, "", "brevix-export: no database given\n\n", {}},
      {"unknown format",
       {{"DEMO.ng", demo}},
       {"-f", "pdf", "DEMO.ng"},
       1,
       "",
       "brevix-export: unknown format 'pdf'; known formats: html, json, markdown, text\n",
       {}},
      {"unknown code page",
       {{"DEMO.ng", demo}},
       {"--codepage", "1251", "-f", "text", "DEMO.ng"},
       1,
       "",
       "brevix-export: unknown code page '1251'; known code pages: 437, 737, 775, 850, 852, "
       "855, 857, 860, 861, 862, 863, 865, 866, 869\n",
       {}},
      {"no language tag",
       {{"DEMO.ng", demo}},
       {"--lang", "en\"x", "DEMO.ng"},
       1,
       "",
       "brevix-export: 'en\"x' is no language tag; give one such as en, ru or pt-BR\n",
       {}},
      {"missing database",
       {},
       {"-f", "json", "GONE"},
       1,
       "",
       "brevix-export: cannot read 'GONE.ng': no such file (tried 'GONE.ng' and 'GONE.NG')\n",
       {}},
      {"json",
       {{"DEMO.ng", demo}},
       {"-f", "json", "DEMO"},
       0,
       read_line + "Wrote DEMO.json\n",
       "",
       {{"DEMO.json", json}}},
      {"markdown",
       {{"DEMO.ng", demo}},
       {"DEMO.ng", "--format=markdown"},
       0,
       read_line + "Wrote DEMO.md\n",
       "",
       {{"DEMO.md", md}}},
      {"text",
       {{"DEMO.ng", demo}},
       {"-ftext", "DEMO.ng"},
       0,
       read_line + "Wrote DEMO.txt\n",
       "",
       {{"DEMO.txt", txt}}},
      {"to standard output",
       {{"DEMO.ng", demo}},
       {"-f", "json", "-o", "-", "DEMO.ng"},
       0,
       json,
       "",
       {}},
      {"-o a new directory",
       {{"DEMO.ng", demo}},
       {"-f", "text", "-o", "out/deep", "DEMO.ng"},
       0,
       read_line + "Wrote out/deep/DEMO.txt\n",
       "",
       {{"out/deep/DEMO.txt", txt}}},
      {"-o a directory",
       {{"DEMO.ng", demo}, {"d/x", ""}},
       {"-f", "markdown", "--output-dir", "d", "DEMO.ng"},
       0,
       read_line + "Wrote d/DEMO.md\n",
       "",
       {{"d/DEMO.md", md}}},
      {"the database itself",
       {{"DEMO.json", demo}},
       {"-f", "json", "DEMO.json"},
       1,
       "",
       "brevix-export: the output would replace the database 'DEMO.json'; choose another "
       "directory with -o\n",
       {}},
      {"a file in the directory's way",
       {{"DEMO.ng", demo}, {"f", ""}},
       {"-f", "json", "-o", "f/x", "DEMO"},
       1,
       "",
       "brevix-export: cannot create directory 'f/x': ",
       {}},
      {"a directory in the file's way",
       {{"DEMO.ng", demo}, {"DEMO.md/x", ""}},
       {"-f", "markdown", "DEMO"},
       1,
       "",
       "brevix-export: cannot write to 'DEMO.md': is a directory\n",
       {}},
      {"html is the site",
       {{"DEMO.ng", demo}},
       {"DEMO.ng", "-o", "site"},
       0,
       read_line + "Wrote 6 pages to site; open site/index.html\n",
       "",
       {}},
      {"html messages under its own name",
       {},
       {"-f", "html", "GONE.ng"},
       1,
       "",
       "brevix-export: cannot read 'GONE.ng': no such file (tried 'GONE.ng' and 'GONE.NG')\n",
       {}},
      {"cut off",
       {{"CUT.ng", cut}},
       {"-f", "json", "CUT.ng"},
       2,
       "Read CUT.ng: 2 menus, 4 source files, 7 sections.\nWrote CUT.json\n",
       "brevix-export: byte 1311: the first section of source file CUT_003, which line "
       "\"Conversions between strings and numbers\" in CUT_000 opens, is cut off: the guide ends "
       "43 bytes into it (the file was cut short, by at least 40 bytes)\n"
       "brevix-export: 1 part of the database could not be read; CUT.json lists it\n",
       {}},
  };
  // Each case runs in a fresh work directory inside its own temporary directory. The files of
  // before are laid down first, with their parent directories, so "d/x" also creates d.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir root;
    const fs::path dir = root.path() / "work";
    fs::create_directory(dir);
    for (const auto& [name, bytes] : c.before) {
      fs::create_directories((dir / name).parent_path());
      testing::write_file(dir / name, bytes);
    }
    // The built executable runs as a separate process, so argument parsing, relative paths and the
    // exit status are tested as a user meets them.
    const auto r = run_binary(BREVIX_EXPORT_EXE, dir, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // For help, only the usage line at the start of standard output is compared.
    if (std::string_view(c.name) == "help") {
      EXPECT_TRUE(r.out.starts_with(kUsageStart)) << r.out;
    } else {
      EXPECT_EQ(r.out, c.out);
    }
    // A failure message may end with text from the operating system, for instance after "cannot
    // create directory 'f/x': ", so for status 1 only the expected start is compared. Every other
    // status compares standard error whole.
    if (c.status == 1) {
      EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    // Each listed file must exist once and match byte for byte; an empty wrote map checks no
    // contents.
    for (const auto& [name, bytes] : c.wrote) {
      ASSERT_EQ(r.files.count(name), 1u) << name;
      EXPECT_EQ(r.files.at(name), bytes) << name;
    }
    // Nothing else was written (the site's files apart).
    for (const auto& [name, bytes] : r.files) {
      // Files under site/ come from the html case and CUT.json from the cut case; neither is
      // listed in wrote.
      if (c.before.count(name) == 0 && c.wrote.count(name) == 0) {
        EXPECT_TRUE(name.starts_with("site/") || name.starts_with("CUT.")) << name;
      }
    }
  }
}

// A write that fails (the disk is full): a message, status 1, and what stood under the name
// stands as it was; on standard output, the message. A link in the output's place is replaced,
// never written through.
TEST(ExportCommand, WriteErrors) {
  testing::TempDir root;
  // The sample guide is the input for all three parts of this test.
  testing::write_file(root.path() / "DEMO.ng", testing::as_string(build::sample_guide()));
  fs::create_directory(root.path() / "out");
  // A symbolic link to /dev/full stands where DEMO.json will be written. A write through it would
  // fail, so success with a regular file holding the checked-in JSON shows the link was replaced.
  fs::create_symlink("/dev/full", root.path() / "out" / "DEMO.json");
  const ExportRun linked = run_export(
      {"-f", "json", "-o", (root.path() / "out").string(), (root.path() / "DEMO.ng").string()});
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_FALSE(fs::is_symlink(root.path() / "out" / "DEMO.json"));
  EXPECT_EQ(testing::read_file(root.path() / "out" / "DEMO.json"),
            testing::read_file(fs::path(BREVIX_SOURCE_DIR) / "examples" / "DEMO.json"));

  const fs::path disk_at = root.path() / "disk";
  // A small disk is mounted at disk_at where the system allows it; otherwise this part is skipped.
  testing::SmallDisk disk(disk_at, 4);
  if (disk.mounted()) {
    // DEMO.json holds "earlier" and fill takes 12288 bytes, leaving too little room for the
    // export.
    testing::write_file(disk_at / "DEMO.json", "earlier");
    testing::write_file(disk_at / "fill", std::string(3 * 4096, 'f'));
    const ExportRun r =
        run_export({"-f", "json", "-o", disk_at.string(), (root.path() / "DEMO.ng").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "brevix-export: cannot write to '" + (disk_at / "DEMO.json").string() +
                         "': no space left on device\n");
    // The old contents survive the failed write, and the directory holds only DEMO.json and fill.
    EXPECT_EQ(testing::read_file(disk_at / "DEMO.json"), "earlier");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(disk_at)) {
      ++files;  // no temporary file is left
    }
    EXPECT_EQ(files, 2u);
  }

  // Output to "-" goes to the out stream, here /dev/full, where every write fails with no space
  // left. exporter::run is called directly because run_export would capture standard output.
  std::vector<const char*> argv{"brevix-export", "-f", "text", "-o", "-"};
  const std::string db = (root.path() / "DEMO.ng").string();
  argv.push_back(db.c_str());
  argv.push_back(nullptr);
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  testing::Captured err;
  EXPECT_EQ(
      exporter::run(static_cast<int>(argv.size()) - 1, argv.data(), full, err.file(), html::run),
      1);
  std::fclose(full);
  // The message names 'standard output' where a path would stand.
  EXPECT_EQ(err.text(),
            "brevix-export: cannot write to 'standard output': no space left on device\n");
}

// -f html is brevix-html's site, byte for byte; brevix-html takes the same reading options
// and refuses the other formats.
TEST(ExportCommand, HtmlIsTheSiteOfBrevixHtml) {
  testing::TempDir root;
  const fs::path dir = root.path() / "work";
  fs::create_directories(dir);
  testing::write_file(dir / "DEMO.ng", testing::as_string(build::sample_guide()));
  // Without -o, the site goes to DEMO-html in the working directory; the joined --codepage=437
  // form is accepted too.
  const auto r = run_binary(BREVIX_EXPORT_EXE, dir, {"-f", "html", "--codepage=437", "DEMO"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The checked-in site under examples/DEMO-html is the expected output, page by page.
  const auto expected = tree(kSource / "examples" / "DEMO-html");
  std::size_t pages = 0;
  for (const auto& [name, bytes] : expected) {
    EXPECT_EQ(r.files.at("DEMO-html/" + name), bytes) << name;
    ++pages;
  }
  // The extra file is DEMO.ng itself, so any page beyond the checked-in ones fails here.
  EXPECT_EQ(r.files.size(), pages + 1);
  // brevix-html refuses any other format and names the formats brevix-export writes.
  const auto refused = run_binary(BREVIX_HTML_EXE, dir, {"-f", "json", "DEMO"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "brevix-html: writes the format html only, not 'json' (brevix-export writes json, "
            "markdown and text)\n");
  const auto cp = run_binary(BREVIX_HTML_EXE, dir, {"--codepage", "866x", "DEMO"});
  EXPECT_EQ(cp.status, 1);
  EXPECT_EQ(cp.err,
            "brevix-html: unknown code page '866x'; known code pages: 437, 737, 775, 850, 852, "
            "855, 857, 860, 861, 862, 863, 865, 866, 869\n");
  // Each of these tags is refused with status 1.
  for (const char* tag : {"", "-", "en-", "1en", "toolongtag", "en_GB", "<b>"}) {
    const auto lang = run_binary(BREVIX_HTML_EXE, dir, {"--lang", tag, "DEMO"});
    EXPECT_EQ(lang.status, 1) << tag;
  }
  // The site is removed before each run, so the tree holds only that run's pages. The tag must
  // appear exactly as given in the lang attribute of the html element.
  for (const char* tag : {"en", "ru", "pt-BR", "sr-Latn-RS", "de-1996"}) {
    fs::remove_all(dir / "DEMO-html");
    const auto lang = run_binary(BREVIX_HTML_EXE, dir, {"--lang", tag, "DEMO"});
    EXPECT_EQ(lang.status, 0) << tag;
    EXPECT_TRUE(lang.files.at("DEMO-html/index.html")
                    .starts_with("<!DOCTYPE html>\n<html lang=\""s + tag + "\">\n"))
        << tag;
  }
}

// ---- The formats.

// Generated guides of many shapes: the JSON holds the guide value by value and is valid against
// the schema, every line appears in the text and in the Markdown, every Markdown link resolves.
TEST(ExportFormats, GeneratedGuides) {
  // Skips, or fails in CI, when python3 with jsonschema or cmark is missing.
  REQUIRE_CHECKERS();
  testing::TempDir root;
  std::vector<std::string> jsons;
  std::vector<std::string> mds;
  std::vector<std::pair<Bytes, std::string>> guides;  // with the Markdown file
  // Seeds 1 to 24 give synthetic guides whose first argument runs 3500, 5000 and so on up to
  // 38000. With the sample and the lines guide that makes 26 guides, named G0 to G25.
  for (int seed = 1; seed <= 24; ++seed) {
    guides.emplace_back(
        build::synthetic_guide(2000 + 1500 * seed, static_cast<std::uint64_t>(seed)), "");
  }
  guides.emplace_back(build::sample_guide(), "");
  guides.emplace_back(build::build_guide(build::make_lines_guide), "");
  for (std::size_t k = 0; k < guides.size(); ++k) {
    const std::string number = std::to_string(k);
    SCOPED_TRACE("guide " + number);
    const Bytes& db = guides[k].first;
    const std::string base = std::string("G") + number;
    const fs::path path = root.path() / (base + ".ng");
    testing::write_file(path, testing::as_string(db));
    // Each guide is exported in all three formats into the same directory; every run must succeed
    // and print nothing on standard error.
    for (const char* format : {"json", "markdown", "text"}) {
      const ExportRun r = run_export({"-f", format, "-o", root.path().string(), path.string()});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
    }
    const fs::path json = root.path() / (base + ".json");
    const fs::path md = root.path() / (base + ".md");
    jsons.push_back(json.string());
    mds.push_back(md.string());
    guides[k].second = md.string();
    // The base is passed along because the file names in the JSON are built from it.
    expect_json_is_guide(testing::parse_json(testing::read_file(json)), db, base);

    // Every line of every section is a line of the text and of the Markdown (the long entries'
    // lines in their code blocks), one form feed a file.
    const std::string text = testing::read_file(root.path() / (base + ".txt"));
    const std::set<std::string> text_lines = lines_of(text);
    const std::set<std::string> md_lines = lines_of(testing::read_file(md));
    auto g = guide::Guide::from_memory(db.data(), db.size());
    const FileTable table = g.file_table();
    // The text has one form feed per source file, so the count of form feeds must equal the file
    // count.
    EXPECT_EQ(static_cast<long>(std::count(text.begin(), text.end(), '\f')), table.file_count());
    // Here the lines of short entries are checked in the text only; in the Markdown they are list
    // items, checked below through the parser.
    for_each_section(g, table, [&](int, const guide::Section& s) {
      if (s.is_short()) {
        for (const auto& line : s.short_entry().lines) {
          EXPECT_EQ(text_lines.count(utf8(line.text)), 1u) << line.text;
        }
      } else {
        for (const auto& line : s.long_entry().lines) {
          EXPECT_EQ(text_lines.count(utf8(line)), 1u) << line;
          EXPECT_EQ(md_lines.count(utf8(line)), 1u) << line;
        }
      }
    });
  }
  // All the JSON files go to a single run of the checker, after every guide has been written.
  check_json_files(jsons);
  // The short entries' lines and the menu items are list items of the Markdown, as the parser
  // reads them.
  const std::multiset<std::string> texts = check_markdown_files(root.path() / "texts", mds);
  // Prompts and short lines are compared squeezed; a blank one squeezes to "" and is not looked
  // for.
  for (const auto& [db, md] : guides) {
    auto g = guide::Guide::from_memory(db.data(), db.size());
    for (const auto& menu : g.menus()) {
      for (const auto& item : menu.items) {
        const std::string words = squeeze(utf8(item.prompt));
        EXPECT_TRUE(words.empty() || texts.count(words) != 0) << words;
      }
    }
    for_each_section(g, g.file_table(), [&](int, const guide::Section& s) {
      if (s.is_short()) {
        for (const auto& line : s.short_entry().lines) {
          const std::string words = squeeze(utf8(line.text));
          EXPECT_TRUE(words.empty() || texts.count(words) != 0) << words;
        }
      }
    });
  }
}

// Markup in the guide's text stays text: what could start Markdown is escaped, a backtick run
// makes the fence longer, JSON's quote and backslash are escaped.
TEST(ExportFormats, MarkupInTheTextStaysText) {
  REQUIRE_CHECKERS();
  // The title and credits hold Markdown and HTML markup and the menu item a backtick span. The
  // short lines hold what could start headings, quotes, lists and images, and the last one holds
  // JSON's quote and backslash.
  const Bytes db = build::build_guide([](GuideBuilder& g) {
    g.header("*Title* <b>&amp; [x](y) #", {"1. first", "- second", "===", "    code", "a\\"});
    g.menu("_Menu_", {{"`item`", g.at("s")}});
    g.label("s");
    g.short_entry({{"# not a heading", g.at("l")},
                   {"> quote", -1},
                   {"2) two", g.at("l2")},
                   {"+ plus", -1},
                   {"![img](z)", -1},
                   {"\"quoted\" \\ back", -1}});
    g.label("l");
    // The ""s suffix keeps the embedded NUL bytes, where a plain literal would end at the first
    // one. The NULs separate the long entry's lines: "```", "````x", "<script>" and an empty line.
    g.long_entry("```\0````x\0<script>\0\0"s,
                 std::vector<SeeAlso>{{"[see]", g.at("s")}, {"*x*", -1}});
    g.label("l2");
    g.long_entry("two\0"s);
  });
  testing::TempDir root;
  testing::write_file(root.path() / "M.ng", testing::as_string(db));
  // Only JSON and Markdown are checked in this test.
  for (const char* format : {"json", "markdown"}) {
    const ExportRun r =
        run_export({"-f", format, "-o", root.path().string(), (root.path() / "M.ng").string()});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  check_json_files({(root.path() / "M.json").string()});
  const auto j = testing::parse_json(testing::read_file(root.path() / "M.json"));
  // The sixth line of the first section comes back from the JSON parser unchanged, which needs its
  // quote and backslash escaped.
  EXPECT_EQ(j["files"][0]["sections"][0]["lines"][5]["text"].str(), "\"quoted\" \\ back");
  const std::multiset<std::string> texts =
      check_markdown_files(root.path() / "texts", {(root.path() / "M.md").string()});
  // Each of these must reach the parser as list-item or link text, not as markup.
  for (const char* t : {"`item`", "![img](z)", "# not a heading", "> quote", "2) two", "+ plus",
                        "\"quoted\" \\ back", "[see]"}) {
    EXPECT_NE(texts.count(t), 0u) << t;
  }
  const std::string md = testing::read_file(root.path() / "M.md");
  // The longest backtick run in the entry is four, so the fence is five backticks, and the lines
  // inside stay as they were.
  EXPECT_NE(md.find("\n`````\n```\n````x\n<script>\n\n`````\n"), std::string::npos) << md;
  // The title becomes a heading in which a backslash escapes every character that could open
  // markup.
  EXPECT_NE(md.find("# \\*Title\\* \\<b\\>\\&amp; \\[x\\](y) \\#\n"), std::string::npos) << md;
  // Each credit ends in a backslash, a hard line break. The leading spaces of "    code" are gone,
  // so that line does not open an indented code block, and the backslash of "a\" is doubled.
  EXPECT_NE(md.find("\n1\\. first\\\n\\- second\\\n\\===\\\ncode\\\na\\\\\n"), std::string::npos)
      << md;
}

// The sample guide in each format, written by every format writer alike (in this process, into
// a file, and on standard output through the binary), is the checked-in one.
TEST(ExportFormats, SampleIsTheCheckedInOne) {
  // Here run_export writes the files in this process; the binary runs and standard output are
  // compared with the same files in OptionsPathsAndExitStatus.
  testing::TempDir root;
  testing::write_file(root.path() / "DEMO.ng", testing::as_string(build::sample_guide()));
  for (const auto& [format, ext] :
       {std::pair{"json", ".json"}, std::pair{"markdown", ".md"}, std::pair{"text", ".txt"}}) {
    const ExportRun r =
        run_export({"-f", format, "-o", root.path().string(), (root.path() / "DEMO.ng").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testing::read_file(root.path() / ("DEMO"s + ext)),
              testing::read_file(kSource / "examples" / ("DEMO"s + ext)))
        << format;
  }
}

// ---- Damage.

// Cut at every fifth offset, and with each type byte and target of the sample changed: every
// run writes its file and ends in 0 or 2, 2 exactly when damage is told; the damage told on
// standard error is the damage each format lists; the JSON stays valid, every Markdown link
// resolves.
TEST(ExportFormats, DamagedGuides) {
  // The checkers are needed for the JSON and Markdown checks at the end.
  REQUIRE_CHECKERS();
  testing::TempDir root;
  std::vector<std::pair<Bytes, std::string>> damaged;
  std::vector<build::Field> fields;
  // build_guide also reports the fields it wrote, each with an offset, a width and a kind, so they
  // can be overwritten below.
  const Bytes db = build::build_guide(build::make_sample, fields);
  // Cuts fall at 0, 5, 10 and so on, below the full size; a cut at 0 leaves an empty file.
  for (std::size_t cut = 0; cut < db.size(); cut += 5) {
    damaged.emplace_back(Bytes(db.begin(), db.begin() + static_cast<long>(cut)),
                         "cut at " + std::to_string(cut));
  }
  for (const build::Field& f : fields) {
    // Type fields take the values 0, 1 and 3, and target fields -1, 400, 1393 and 99999; fields of
    // any other kind give no variants.
    const std::vector<long> values = f.kind == build::Field::type ? std::vector<long>{0, 1, 3}
                                     : f.kind == build::Field::target
                                         ? std::vector<long>{-1, 400, 1393, 99999}
                                         : std::vector<long>{};
    for (const long v : values) {
      Bytes d = db;
      // The value is written least significant byte first, each byte XORed with 0x1A. So 400
      // (0x0190) in a two-byte field gives the bytes 0x8A and 0x1B, and -1 gives 0xE5 in every
      // byte.
      for (int k = 0; k < f.width; ++k) {
        d[static_cast<std::size_t>(f.offset + k)] =
            static_cast<std::uint8_t>(((static_cast<unsigned long>(v) >> (8 * k)) & 0xFF) ^ 0x1A);
      }
      damaged.emplace_back(d,
                           "field at " + std::to_string(f.offset) + " set to " + std::to_string(v));
    }
  }
  std::vector<std::string> jsons;
  std::vector<std::string> mds;
  for (std::size_t k = 0; k < damaged.size(); ++k) {
    SCOPED_TRACE(damaged[k].second);
    std::string base = "D";  // in two steps: GCC 12 warns of "D" + to_string
    base += std::to_string(k);
    const fs::path path = root.path() / (base + ".ng");
    testing::write_file(path, testing::as_string(damaged[k].first));
    std::string told;
    bool no_guide = false;
    for (const char* format : {"json", "markdown", "text"}) {
      const ExportRun r = run_export({"-f", format, "-o", root.path().string(), path.string()});
      // A file with no readable guide in it (cut inside the header, say) gives no output.
      if (r.status == 1 && r.err.find("' is not a guide database (") != std::string::npos) {
        no_guide = true;
        EXPECT_FALSE(fs::exists(root.path() / (base + ".json")));
        continue;
      }
      // Once one format has refused, every later format must refuse as well. A refusal after a
      // successful run fails the file check above, because that run left its JSON.
      ASSERT_FALSE(no_guide) << format;
      ASSERT_TRUE(r.status == 0 || r.status == 2) << r.status << r.err;
      // Standard error is non-empty exactly when the status is 2.
      EXPECT_EQ(r.status == 2, !r.err.empty()) << r.err;
      if (told.empty()) {
        // The last message is the summary line, so told keeps every message before it. In the cut
        // case of OptionsPathsAndExitStatus, told would be the "byte 1311: ..." line alone; with
        // nothing on standard error, told stays empty.
        told = r.err.substr(0, r.err.rfind("brevix-export: ", r.err.size() - 2));
      }
      // The first format's messages set the list, and the other formats must report the same
      // damage.
      EXPECT_TRUE(r.err.starts_with(told)) << format;
    }
    if (no_guide) {
      continue;
    }
    // What standard error told, each format lists.
    const auto j = testing::parse_json(testing::read_file(root.path() / (base + ".json")));
    // Each damage entry of the JSON, rebuilt in message form, must give exactly the messages told,
    // in the same order.
    std::string listed;
    for (const Json& d : j["damage"].arr()) {
      listed +=
          "brevix-export: byte " + std::to_string(d["offset"].num()) + ": " + d["why"].str() + "\n";
    }
    EXPECT_EQ(listed, told);
    const std::string md = testing::read_file(root.path() / (base + ".md"));
    const std::string txt = testing::read_file(root.path() / (base + ".txt"));
    // The Markdown's Damage heading and the text's Damage page appear exactly when damage was
    // told.
    EXPECT_EQ(md.find("\n## Damage\n") != std::string::npos, !told.empty());
    EXPECT_EQ(txt.find("\f\nDamage: ") != std::string::npos, !told.empty());
    for (const Json& d : j["damage"].arr()) {
      const std::string line = "byte " + std::to_string(d["offset"].num()) + ": " + d["why"].str();
      // Each damage entry appears as a whole line of the text.
      EXPECT_NE(txt.find("\n" + line + "\n"), std::string::npos) << line;
    }
    jsons.push_back((root.path() / (base + ".json")).string());
    mds.push_back((root.path() / (base + ".md")).string());
  }
  // The JSON of the damaged guides must still fit the schema, and their Markdown links must still
  // resolve.
  check_json_files(jsons);
  check_markdown_files(root.path() / "texts", mds);
}

// ---- Code pages.

// The Russian guide of examples/RU.ng, in code page 866: its site, JSON, Markdown and text show
// its words with --codepage 866, and box drawing stays box drawing; read as code page 437 the
// words are lost.
TEST(ExportCodePages, RussianGuide) {
  const Bytes db = build::russian_guide();
  // The built guide must match the checked-in examples/RU.ng byte for byte.
  EXPECT_EQ(testing::read_file(kSource / "examples" / "RU.ng"), testing::as_string(db));
  testing::TempDir root;
  const fs::path dir = root.path() / "work";
  fs::create_directories(dir);
  testing::write_file(dir / "RU.ng", testing::as_string(db));
  // Words of the guide as they read in code page 866; the fourth keeps its run of spaces.
  const std::vector<std::string> words = {"Справочник по строкам",
                                          "Функции",
                                          "Строки",
                                          "ЛЕВ()       Первые символы",
                                          "ЛЕВ(<текст>, <число>)",
                                          "Возвращает первые <число> символов <текста>.",
                                          "Общественное достояние"};
  // args is taken by value, so appending the database name "RU" leaves the caller's list alone.
  // The name has no extension, and the guide is found as RU.ng.
  const auto run = [&](const char* exe, std::vector<std::string> args) {
    args.push_back("RU");
    const auto r = run_binary(exe, dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  };
  // The same site is written twice, by brevix-html and by brevix-export's default format, once
  // with separate options and once with the joined form.
  const auto site = run(BREVIX_HTML_EXE, {"--codepage", "866", "--lang", "ru", "-o", "html"});
  const auto same_site = run(BREVIX_EXPORT_EXE, {"--codepage=866", "--lang=ru", "-o", "export"});
  const auto json = run(BREVIX_EXPORT_EXE, {"-f", "json", "--codepage", "866", "-o", "-"});
  const auto text = run(BREVIX_EXPORT_EXE, {"-f", "text", "--codepage", "866", "-o", "-"});
  const auto md = run(BREVIX_EXPORT_EXE, {"-f", "markdown", "--codepage", "866", "-o", "-"});
  // The same guide read in the default code page, 437, to show the words are lost.
  const auto as_437 = run(BREVIX_EXPORT_EXE, {"-f", "text", "-o", "-"});
  const std::string& index = site.files.at("html/index.html");
  const std::string& page = site.files.at("html/RU_000.html");
  EXPECT_TRUE(index.starts_with("<!DOCTYPE html>\n<html lang=\"ru\">\n"));
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"ru\">\n"));
  // Every page of the brevix-html site must exist under export/ with the same bytes.
  for (const auto& [name, bytes] : site.files) {
    if (name.starts_with("html/")) {
      EXPECT_EQ(same_site.files.at("export/" + name.substr(5)), bytes) << name;
    }
  }
  for (const std::string& w : words) {
    std::string h;  // as the site escapes it
    // The site writes < and > as &lt; and &gt;, so each word is searched for in that form.
    for (const char c : w) {
      h += c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    }
    EXPECT_NE((index + page).find(h), std::string::npos) << w;
    EXPECT_NE(json.out.find(w), std::string::npos) << w;
    EXPECT_NE(text.out.find(w), std::string::npos) << w;
    // Read as code page 437, the same bytes decode to other characters, so none of the words
    // appears.
    EXPECT_EQ(as_437.out.find(w), std::string::npos) << w;
  }
  // The site's search finds the words in the guide's code page, lowercased.
  std::string shards;
  // The site's search data is spread over files named search-words-*; they are joined so each word
  // is looked for once.
  for (const auto& [name, bytes] : site.files) {
    if (name.starts_with("html/search-words-")) {
      shards += bytes;
    }
  }
  // The search words are stored lowercased, as quoted JSON strings.
  for (const std::string w : {"\"строки\"", "\"лев\"", "\"первые\""}) {
    EXPECT_NE(shards.find(w), std::string::npos) << w;
  }
  // The JSON records the code page it was read with.
  EXPECT_NE(json.out.find("\"code_page\": 866,"), std::string::npos);
  EXPECT_NE(md.out.find("# Справочник по строкам\n"), std::string::npos);
  // The run of spaces in the menu item becomes one space in the Markdown link text, and the link
  // points to an anchor starting with #s.
  EXPECT_NE(md.out.find("- [ЛЕВ() Первые символы](#s"), std::string::npos);
  // Box drawing and the screen's arrow lie at the same bytes in every code page.
  for (const std::string& box : {"\n╔══════════════════╗\n"s, "\n║    ► \"При\"       ║\n"s}) {
    EXPECT_NE(text.out.find(box), std::string::npos) << box;
    EXPECT_NE(md.out.find(box), std::string::npos) << box;
  }
  // Read as code page 437, the box line comes out the same, and the site page shows it unescaped.
  EXPECT_NE(as_437.out.find("\n╔══════════════════╗\n"), std::string::npos);
  EXPECT_NE(page.find("╔══════════════════╗"), std::string::npos);
  // In the JSON string, the quotes around При are escaped with backslashes.
  EXPECT_NE(json.out.find("\"║    ► \\\"При\\\"       ║\""), std::string::npos);
}

}  // namespace
}  // namespace brevix
