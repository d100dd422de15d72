// Collections, end to end on the real binaries: many databases and folders in one run of each
// program, where each guide's outputs go, the table and the exit status; the same files and
// console with one job or two; the library of brevix-html as a site; an interrupt in the middle.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <regex>

#include "sample_guide.h"
#include "site_checker.h"
#include "synthetic_guide.h"
#include "test_support.h"

namespace brevix {
namespace {

namespace fs = std::filesystem;
using testing::as_string;
using testing::ExeRun;
using testing::snapshot;
using testing::TempDir;
using Tree = std::map<std::string, std::string>;

// The fixture: two guides whose names share their first four characters, a damaged guide, a
// guide in a nested folder and another of its base name elsewhere, what is no guide, links that
// are not followed, and a folder without guides.
void make_fixture(const fs::path& root) {
  const std::string sample = as_string(build::sample_guide());
  fs::create_directories(root / "guides" / "nested" / "deeper");
  fs::create_directories(root / "other");
  fs::create_directories(root / "empty");
  testing::write_file(root / "guides" / "ALPHAONE.ng", sample);
  testing::write_file(root / "guides" / "ALPHATWO.ng",
                      as_string(build::synthetic_guide(20 << 10, 2)));
  testing::write_file(root / "guides" / "CUT.ng", sample.substr(0, 1000));
  testing::write_file(root / "guides" / "notes.txt", "no guide\n");
  testing::write_file(root / "guides" / "nested" / "deeper" / "HELP.ng",
                      as_string(build::synthetic_guide(30 << 10, 3)));
  testing::write_file(root / "other" / "HELP.NG", as_string(build::synthetic_guide(10 << 10, 4)));
  fs::create_symlink("ALPHAONE.ng", root / "guides" / "link.ng");
  fs::create_directory_symlink("../other", root / "guides" / "linked");
}

const char* const kBrevix = BREVIX_EXE;
const char* const kHtml = BREVIX_HTML_EXE;
const char* const kExport = BREVIX_EXPORT_EXE;

// What a run of a program with one guide alone writes into a directory of its own (-o).
Tree alone(const fs::path& root, const char* exe, const std::vector<std::string>& options,
           const std::string& db) {
  TempDir out;
  std::vector<std::string> args = options;
  args.insert(args.end(), {"-o", (out.path() / "o").string(), (root / db).string()});
  testing::run_exe(exe, root, args);
  return snapshot(out.path() / "o");
}

// A guide's site as a library holds it: every page links back to the library.
Tree in_library(Tree site) {
  const std::string single = "<header class=\"site\">\n<p class=\"guide\"><a href=\"index.html\">";
  const std::string library =
      "<header class=\"site\">\n<p class=\"guide\"><a href=\"../index.html\">Library</a> "
      "\xE2\x80\xBA "
      "<a href=\"index.html\">";
  for (auto& [name, text] : site) {
    if (const auto at = text.find(single); at != std::string::npos) {
      text.replace(at, single.size(), library);
    }
  }
  return site;
}

// Everything below root that a run added or changed.
Tree added(const Tree& before, const Tree& after) {
  Tree out;
  for (const auto& [name, bytes] : after) {
    const auto it = before.find(name);
    if (it == before.end() || it->second != bytes) {
      out[name] = bytes;
    }
  }
  return out;
}

// The summary table: standard output from its first line on.
std::string table_of(const std::string& out) {
  const std::regex head("(^|\n)[0-9]+ guides?:\n");
  std::smatch m;
  if (!std::regex_search(out, m, head)) {
    return "(no table)";
  }
  return out.substr(static_cast<std::size_t>(m.position(0)) + m[1].length());
}

// A library's own files, besides its guides' directories.
bool library_file(const std::string& name) {
  return name == ".brevix-site" || name == "index.html" || name == "search.html" ||
         name == "style.css" || name == "library.js" || name == "library-index.js" ||
         (name.starts_with("library-words-") && name.ends_with(".js"));
}

// Each row: a command line in a fresh copy of the fixture, its exit status, where each guide's
// outputs go (each directory then holds exactly what a run with that guide alone writes), and
// the table that closes standard output (empty: none is printed). A library's own files are
// checked by the library's test.
struct Row {
  const char* what;
  const char* exe;
  std::vector<std::string> args;
  int status;
  // Output directory (relative; "guides" for beside the database) and the database.
  std::vector<std::pair<std::string, std::string>> outputs;
  std::string table;
  std::vector<std::string> options = {};  // the program's options for a run with one guide
  const char* library = nullptr;          // the library's directory, for brevix-html -o
  const char* console = nullptr;          // a line the console must hold
};

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"brevix: folders, -o: a directory each, -2 for a second base name",
       kBrevix,
       {"-o", "out", "-r", "guides", "other"},
       1,
       {{"out/ALPHAONE", "guides/ALPHAONE.ng"},
        {"out/ALPHATWO", "guides/ALPHATWO.ng"},
        {"out/CUT", "guides/CUT.ng"},
        {"out/HELP", "guides/nested/deeper/HELP.ng"},
        {"out/HELP-2", "other/HELP.NG"}},
       "5 guides:\n"
       "  database                      outcome    files  lost\n"
       "  guides/ALPHAONE.ng            converted      6\n"
       "  guides/ALPHATWO.ng            converted      4\n"
       "  guides/CUT.ng                 failed         2  ERROR 6: Did not reach EOF on 'temp' "
       "file\n"
       "  guides/nested/deeper/HELP.ng  converted      4\n"
       "  other/HELP.NG                 converted      4\n"
       "  total: 4 converted, 1 failed; 20 files\n"},
      {"brevix --salvage: a damaged guide is recovered, the others convert",
       kBrevix,
       {"--salvage", "-o", "out", "-r", "guides", "other"},
       2,
       {{"out/ALPHAONE", "guides/ALPHAONE.ng"},
        {"out/ALPHATWO", "guides/ALPHATWO.ng"},
        {"out/CUT", "guides/CUT.ng"},
        {"out/HELP", "guides/nested/deeper/HELP.ng"},
        {"out/HELP-2", "other/HELP.NG"}},
       "5 guides:\n"
       "  database                      outcome    files  lost\n"
       "  guides/ALPHAONE.ng            converted      6\n"
       "  guides/ALPHATWO.ng            converted      4\n"
       "  guides/CUT.ng                 recovered      3  3 parts of the guide could not be read\n"
       "  guides/nested/deeper/HELP.ng  converted      4\n"
       "  other/HELP.NG                 converted      4\n"
       "  total: 4 converted, 1 recovered; 21 files\n",
       {"--salvage"}},
      {"brevix: beside the databases, a guide whose source files would replace another's is "
       "left out",
       kBrevix,
       {"guides/ALPHAONE.ng", "guides/ALPHATWO", "guides/nested/deeper/HELP.ng"},
       1,
       {{"guides", "guides/ALPHAONE.ng"}, {"guides/nested/deeper", "guides/nested/deeper/HELP.ng"}},
       "3 guides:\n"
       "  database                      outcome    files  lost\n"
       "  guides/ALPHAONE.ng            converted      6\n"
       "  guides/ALPHATWO.ng            left out       0  its outputs would replace those of "
       "'guides/ALPHAONE.ng' (source files ALPH_NNN)\n"
       "  guides/nested/deeper/HELP.ng  converted      4\n"
       "  total: 2 converted, 1 left out; 10 files\n",
       {},
       nullptr,
       "'guides/ALPHATWO.ng' is left out: its outputs would replace those of "
       "'guides/ALPHAONE.ng' (source files ALPH_NNN); give each guide a directory of its own "
       "with -o DIR\n\n[3/3] guides/nested/deeper/HELP.ng\n"},
      {"brevix: one guide with -j is a collection, -o DIR as for one guide",
       kBrevix,
       {"-j", "1", "-o", "out", "guides/ALPHAONE.ng"},
       0,
       {{"out", "guides/ALPHAONE.ng"}},
       "1 guide:\n"
       "  database            outcome    files  lost\n"
       "  guides/ALPHAONE.ng  converted      6\n"
       "  total: 1 converted; 6 files\n"},
      {"brevix: a folder without guides, a missing database",
       kBrevix,
       {"-r", "empty", "NONE"},
       1,
       {},
       "2 guides:\n"
       "  database  outcome  files  lost\n"
       "  empty     failed       0  no guide (*.ng, *.NG) in the folder 'empty'\n"
       "  NONE      failed       0  cannot read 'NONE.ng': no such file (tried 'NONE.ng' and "
       "'NONE.NG')\n"
       "  total: 2 failed; 0 files\n"},
      {"brevix: a bad number of jobs",
       kBrevix,
       {"-j", "0", "guides/ALPHAONE.ng", "guides/CUT.ng"},
       1,
       {},
       "",
       {},
       nullptr,
       "brevix: option '--jobs' needs a number of guides from 1 to 64, not '0'\n"},
      {"brevix-html: folders, -o: a library",
       kHtml,
       {"-o", "lib", "-r", "guides", "other"},
       2,
       {{"lib/ALPHAONE", "guides/ALPHAONE.ng"},
        {"lib/ALPHATWO", "guides/ALPHATWO.ng"},
        {"lib/CUT", "guides/CUT.ng"},
        {"lib/HELP", "guides/nested/deeper/HELP.ng"},
        {"lib/HELP-2", "other/HELP.NG"}},
       "5 guides:\n"
       "  database                      outcome  pages  lost\n"
       "  guides/ALPHAONE.ng            written      6\n"
       "  guides/ALPHATWO.ng            written      4\n"
       "  guides/CUT.ng                 damaged      3  3 parts of the database could not be "
       "read\n"
       "  guides/nested/deeper/HELP.ng  written      4\n"
       "  other/HELP.NG                 written      4\n"
       "  total: 4 written, 1 damaged; 21 pages\n",
       {},
       "lib",
       "Wrote the library of 5 guides to lib; open lib/index.html\n"},
      {"brevix-html: without -o, a site each in BASE-html; a second of the same base is left out",
       kHtml,
       {"guides/nested/deeper/HELP.ng", "other/HELP", "guides/ALPHATWO.ng"},
       1,
       {{"HELP-html", "guides/nested/deeper/HELP.ng"}, {"ALPHATWO-html", "guides/ALPHATWO.ng"}},
       "3 guides:\n"
       "  database                      outcome   pages  lost\n"
       "  guides/nested/deeper/HELP.ng  written       4\n"
       "  other/HELP.NG                 left out      0  its outputs would replace those of "
       "'guides/nested/deeper/HELP.ng' (the site HELP-html)\n"
       "  guides/ALPHATWO.ng            written       4\n"
       "  total: 2 written, 1 left out; 8 pages\n"},
      {"brevix-export: JSON of a folder, a directory each",
       kExport,
       {"-f", "json", "-o", "js", "-r", "guides"},
       2,
       {{"js/ALPHAONE", "guides/ALPHAONE.ng"},
        {"js/ALPHATWO", "guides/ALPHATWO.ng"},
        {"js/CUT", "guides/CUT.ng"},
        {"js/HELP", "guides/nested/deeper/HELP.ng"}},
       "4 guides:\n"
       "  database                      outcome  files  lost\n"
       "  guides/ALPHAONE.ng            written      1\n"
       "  guides/ALPHATWO.ng            written      1\n"
       "  guides/CUT.ng                 damaged      1  3 parts of the database could not be "
       "read\n"
       "  guides/nested/deeper/HELP.ng  written      1\n"
       "  total: 3 written, 1 damaged; 4 files\n",
       {"-f", "json"}},
      {"brevix-export: standard output takes one guide",
       kExport,
       {"-f", "text", "-o", "-", "guides/ALPHAONE.ng", "guides/ALPHATWO.ng"},
       1,
       {},
       "",
       {},
       nullptr,
       "brevix-export: standard output (-o -) takes one guide, not 2\n"},
  };
  return table;
}

TEST(Collection, CommandTable) {
  TempDir fixture;
  make_fixture(fixture.path());
  const Tree before = snapshot(fixture.path());
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.what);
    TempDir work;
    fs::copy(fixture.path(), work.path() / "w",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const fs::path root = work.path() / "w";
    const ExeRun r = testing::run_exe(row.exe, root, row.args);
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    EXPECT_EQ(row.table.empty() ? "(no table)" : row.table, table_of(r.out)) << r.out;
    if (row.console != nullptr) {
      EXPECT_NE((r.out + r.err).find(row.console), std::string::npos) << r.out << r.err;
    }
    // What the run wrote is exactly each guide's outputs where they belong, and the library.
    Tree expected;
    const auto add_dir = [&](fs::path dir) {
      for (; !dir.empty(); dir = dir.parent_path()) {
        if (before.count(dir.generic_string()) == 0) {
          expected[dir.generic_string()] = "<dir>";
        }
      }
    };
    for (const auto& [dir, db] : row.outputs) {
      const Tree one = alone(root, row.exe, row.options, db);
      for (const auto& [name, bytes] : row.library ? in_library(one) : one) {
        expected[dir + "/" + name] = bytes;
      }
      add_dir(dir);
    }
    Tree got = added(before, snapshot(root));
    if (row.library != nullptr) {
      add_dir(row.library);
      const std::string prefix = std::string(row.library) + "/";
      std::erase_if(got, [&](const auto& e) {
        return e.first.starts_with(prefix) && library_file(e.first.substr(prefix.size()));
      });
    }
    EXPECT_EQ(got.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
      EXPECT_TRUE(got.count(name) != 0 && got.at(name) == bytes) << name;
    }
    for (const auto& [name, bytes] : got) {
      EXPECT_EQ(expected.count(name), 1u) << "unexpected " << name;
    }
  }
}

// One job or two: the same files, the same console.
TEST(Collection, SameTreesWithOneOrTwoJobs) {
  TempDir fixture;
  make_fixture(fixture.path());
  for (const char* exe : {kBrevix, kHtml, kExport}) {
    SCOPED_TRACE(exe);
    std::map<int, std::pair<Tree, ExeRun>> runs;
    for (int jobs : {1, 2}) {
      TempDir work;
      fs::copy(fixture.path(), work.path() / "w",
               fs::copy_options::recursive | fs::copy_options::copy_symlinks);
      const fs::path root = work.path() / "w";
      std::vector<std::string> args{"-j",   std::to_string(jobs), "-o", "out", "-r", "guides",
                                    "other"};
      if (exe == kExport) {
        args.insert(args.begin(), {"-f", "markdown"});
      }
      const ExeRun r = testing::run_exe(exe, root, args);
      runs[jobs] = {snapshot(root), r};
    }
    EXPECT_TRUE(runs[1].first == runs[2].first);
    EXPECT_EQ(runs[1].second.out, runs[2].second.out);
    EXPECT_EQ(runs[1].second.err, runs[2].second.err);
    EXPECT_EQ(runs[1].second.status, runs[2].second.status);
  }
}

// Every href and src of every page below root leads to a file below root, and to an id in it.
std::vector<std::string> tree_links(const fs::path& root) {
  std::vector<std::string> problems;
  std::map<std::string, std::set<std::string>> ids;
  const Tree all = snapshot(root);
  for (const auto& [name, text] : all) {
    if (name.ends_with(".html")) {
      for (const std::string& id : testing::site_detail::attr_values(text, "id")) {
        ids[name].insert(id);
      }
    }
  }
  for (const auto& [name, text] : all) {
    if (!name.ends_with(".html")) {
      continue;
    }
    std::vector<std::string> links = testing::site_detail::attr_values(text, "href");
    for (const char* attr : {"src", "action"}) {
      const auto more = testing::site_detail::attr_values(text, attr);
      links.insert(links.end(), more.begin(), more.end());
    }
    for (const std::string& link : links) {
      const auto hash = link.find('#');
      const std::string file = testing::site_detail::percent_decode(link.substr(0, hash));
      const fs::path page = fs::path(name).parent_path();
      const std::string target =
          file.empty() ? name : (page / file).lexically_normal().generic_string();
      if (link.find(':') != std::string::npos || target.starts_with("..") ||
          all.count(target) == 0) {
        problems.push_back(name + ": link to a missing file: " + link);
      } else if (hash != std::string::npos && ids[target].count(link.substr(hash + 1)) == 0) {
        problems.push_back(name + ": link to a missing anchor: " + link);
      }
    }
  }
  return problems;
}

// The library as a site: no dead link anywhere, every guide on its index with its title, each
// guide's site checked as a site is, the library's index naming for every word the guides that
// hold it; run again it is the same, with fewer guides the others go, and it owns its directory.
TEST(Collection, LibrarySite) {
  TempDir work;
  make_fixture(work.path());
  const fs::path lib = work.path() / "lib";
  const ExeRun r = testing::run_exe(kHtml, work.path(), {"-o", "lib", "-r", "guides", "other"});
  ASSERT_EQ(r.status, 2) << r.out << r.err;
  const auto links = tree_links(lib);
  EXPECT_TRUE(links.empty()) << testing::join(links);

  struct Guide {
    const char* dir;
    const char* db;
    const char* title;
    const char* pages;
    bool damaged;
  } guides[] = {{"ALPHAONE", "guides/ALPHAONE.ng", "Brevix demo guide", "6 pages", false},
                {"ALPHATWO", "guides/ALPHATWO.ng", "Synthetic guide", "4 pages", false},
                {"CUT", "guides/CUT.ng", "Brevix demo guide", "3 pages", true},
                {"HELP", "guides/nested/deeper/HELP.ng", "Synthetic guide", "4 pages", false},
                {"HELP-2", "other/HELP.NG", "Synthetic guide", "4 pages", false}};
  const std::string index = testing::read_file(lib / "index.html");
  std::map<std::string, std::set<std::string>> words_of;  // library number -> words
  for (std::size_t k = 0; k < std::size(guides); ++k) {
    const Guide& g = guides[k];
    SCOPED_TRACE(g.dir);
    const std::string entry =
        "<li><a href=\"" + std::string(g.dir) + "/index.html\">" + g.title + "</a>\n";
    const auto at = index.find(entry);
    ASSERT_NE(at, std::string::npos);
    const std::string item = index.substr(at, index.find("</li>", at) - at);
    EXPECT_NE(item.find(g.pages), std::string::npos) << item;
    EXPECT_EQ(item.find("damaged") != std::string::npos, g.damaged) << item;
    EXPECT_NE(item.find(g.db), std::string::npos) << item;
    // The guide's site, its way back to the library taken out, is checked as a site is.
    testing::Site site = testing::load_site(lib / g.dir);
    for (auto& [name, text] : site.files) {
      const std::string back = "<a href=\"../index.html\">Library</a> \xE2\x80\xBA ";
      const auto b = text.find(back);
      EXPECT_EQ(b != std::string::npos, name.ends_with(".html")) << name;
      if (b != std::string::npos) {
        text.erase(b, back.size());
      }
    }
    const build::Bytes db = [&] {
      const std::string bytes = testing::read_file(work.path() / g.db);
      return build::Bytes(bytes.begin(), bytes.end());
    }();
    auto problems = testing::check_links(site);
    for (auto* more : {testing::check_content, testing::check_search}) {
      const auto found = more(site, db);
      problems.insert(problems.end(), found.begin(), found.end());
    }
    EXPECT_TRUE(problems.empty()) << testing::join(problems);
    // Its words, as its own index has them.
    for (const auto& [name, text] : site.files) {
      if (!name.starts_with("search-words-")) {
        continue;
      }
      testing::site_detail::JsValue data;
      std::size_t from = text.find('[');
      ASSERT_TRUE(testing::site_detail::read_js(text, from, data)) << name;
      for (std::size_t w = 0; w < data.items.size(); w += 2) {
        words_of[data.items[w].text].insert(std::to_string(k));
      }
    }
  }
  // The library's index: every word of every guide, with exactly the guides that hold it.
  testing::site_detail::JsValue guides_v, firsts;
  const std::string main = testing::read_file(lib / "library-index.js");
  ASSERT_TRUE(testing::site_detail::js_after(main, "\"guides\": ", guides_v));
  ASSERT_TRUE(testing::site_detail::js_after(main, "\"words\": ", firsts));
  ASSERT_EQ(guides_v.items.size(), std::size(guides));
  for (std::size_t k = 0; k < std::size(guides); ++k) {
    EXPECT_EQ(guides_v.items[k].items[0].text, std::string(guides[k].dir) + "/");
    EXPECT_EQ(guides_v.items[k].items[1].text, guides[k].title);
  }
  std::map<std::string, std::set<std::string>> library_words;
  for (std::size_t s = 0; s < firsts.items.size(); ++s) {
    const std::string text =
        testing::read_file(lib / ("library-words-" + std::to_string(s) + ".js"));
    testing::site_detail::JsValue data;
    std::size_t from = text.find('[');
    ASSERT_TRUE(testing::site_detail::read_js(text, from, data));
    EXPECT_EQ(data.items[0].text, firsts.items[s].text);
    for (std::size_t w = 0; w < data.items.size(); w += 2) {
      long long g = -1;
      long long gap = 0;
      for (char c : data.items[w + 1].text) {
        const auto d = static_cast<long long>(html::kPostingDigits.find(c));
        if (d >= 32) {
          gap = gap * 32 + d - 32;
        } else {
          g += gap * 32 + d;
          gap = 0;
          library_words[data.items[w].text].insert(std::to_string(g));
        }
      }
    }
  }
  EXPECT_TRUE(library_words == words_of);

  // Run again: the same library; with fewer guides, the sites of the others go.
  const Tree first = snapshot(lib);
  EXPECT_EQ(testing::run_exe(kHtml, work.path(), {"-o", "lib", "-r", "guides", "other"}).status, 2);
  EXPECT_TRUE(snapshot(lib) == first);
  EXPECT_EQ(testing::run_exe(kHtml, work.path(), {"-o", "lib", "-r", "guides"}).status, 2);
  const Tree fewer = snapshot(lib);
  EXPECT_EQ(fewer.count("HELP-2"), 0u);
  EXPECT_TRUE(fewer.at("HELP/index.html") == first.at("HELP/index.html"));
  EXPECT_TRUE(tree_links(lib).empty());
  // A file the library did not write: refused, unless forced; then it stays.
  testing::write_file(lib / "mine.txt", "mine\n");
  const ExeRun refused = testing::run_exe(kHtml, work.path(), {"-o", "lib", "-r", "guides"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("'lib' holds files that brevix-html did not write ('mine.txt')"),
            std::string::npos)
      << refused.err;
  EXPECT_TRUE(added(fewer, snapshot(lib)) == Tree({{"mine.txt", "mine\n"}}));
  EXPECT_EQ(testing::run_exe(kHtml, work.path(), {"-o", "lib", "--force", "-r", "guides"}).status,
            2);
  EXPECT_EQ(testing::read_file(lib / "mine.txt"), "mine\n");
}

// An interrupt while two guides are written: no temporary file is left anywhere, the guides it
// names as finished are whole, and of the others what their lines say: a conversion's files
// written so far, no site at all.
TEST(Collection, Interrupted) {
  TempDir work;
  for (int k = 1; k <= 4; ++k) {
    fs::create_directories(work.path() / "in");
    testing::write_file(work.path() / "in" / ("G" + std::to_string(k) + ".ng"),
                        as_string(build::synthetic_guide(16 << 20, static_cast<unsigned>(k))));
  }
  // The third guide's directory is made when a worker begins it, which it does only after it has
  // finished the guide before and counted it as finished: then at least one guide is, whatever
  // the two workers' order (a site in a library still reads its word index back after its files
  // take their names, so a guide's last file is no sign that it was counted).
  const fs::path begun = work.path() / "out" / "G3";
  struct Case {
    const char* exe;
    const std::regex finished;
  } cases[] = {
      {kBrevix,
       std::regex("\ninterrupted: ([0-9]) of 4 guides? w[a-z]+ finished( \\(([^)]*)\\))?; the "
                  "guides not begun wrote no file\n")},
      {kHtml,
       std::regex(
           "brevix-html: interrupted; ([0-9]) of 4 guides? w[a-z]+ finished( \\(([^)]*)\\))?; "
           "the library's index was not written\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    fs::remove_all(work.path() / "out");
    const fs::path out_file = work.path() / "stdout";
    const fs::path err_file = work.path() / "stderr";
    const pid_t pid = fork();
    if (pid == 0) {
      alarm(60);
      if (chdir(work.path().c_str()) != 0) {
        _exit(127);
      }
      freopen(out_file.c_str(), "w", stdout);
      freopen(err_file.c_str(), "w", stderr);
      execl(c.exe, c.exe, "-j", "2", "-o", "out", "-r", "in", nullptr);
      _exit(127);
    }
    for (int k = 0; k < 100000 && !fs::exists(begun); ++k) {
      usleep(100);
    }
    kill(pid, SIGTERM);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ASSERT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGTERM);
    const std::string console = testing::read_file(c.exe == kBrevix ? out_file : err_file);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(console, m, c.finished))
        << console.substr(console.size() - std::min<std::size_t>(console.size(), 600));
    const int finished = std::stoi(m[1]);
    EXPECT_GE(finished, 1);
    ASSERT_LT(finished, 4) << "the run ended before the interrupt";
    const Tree now = snapshot(work.path() / "out");
    for (const auto& [name, bytes] : now) {
      const std::string file = fs::path(name).filename().string();
      EXPECT_TRUE(!file.starts_with(".brevix-") || file == ".brevix-site") << name;
    }
    for (int k = 1; k <= 4; ++k) {
      const std::string g = "G" + std::to_string(k);
      SCOPED_TRACE(g);
      const bool done = m[3].str().find("in/" + g + ".ng") != std::string::npos;
      Tree mine;
      for (const auto& [name, bytes] : now) {
        if (name.starts_with(g + "/")) {
          mine[name.substr(g.size() + 1)] = bytes;
        }
      }
      const Tree whole = alone(work.path(), c.exe, {}, "in/" + g + ".ng");
      if (done) {
        EXPECT_TRUE(c.exe == kBrevix ? mine == whole : mine == in_library(whole));
      } else if (c.exe == kHtml) {
        // No site, or (when the interrupt came as it took its place) the whole site.
        EXPECT_TRUE(mine.empty() || mine == in_library(whole)) << mine.size();
      } else {
        // Every file there is whole: the ones its line names as written.
        for (const auto& [name, bytes] : mine) {
          EXPECT_TRUE(whole.count(name) && whole.at(name) == bytes) << name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace brevix
