// What both programs do with the user's files, end to end on the real binaries: which file is
// the database, how outputs replace what stands under their names, how a site owns its
// directory, what an interrupt leaves and what a console that goes away does.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <csignal>
#include <filesystem>
#include <regex>

#include "sample_guide.h"
#include "synthetic_guide.h"
#include "test_support.h"

namespace brevix {
namespace {

namespace fs = std::filesystem;
using build::Bytes;
using build::GuideBuilder;
using namespace std::string_literals;
using testing::as_string;
using testing::ExeRun;
using testing::snapshot;
using testing::TempDir;

// One menu item opening one long entry, under a title that tells the guides apart.
std::string titled(const std::string& title) {
  return as_string(build::build_guide([&](GuideBuilder& g) {
    g.header(title);
    g.menu("M", {{"Only", g.at("e")}});
    g.label("e");
    g.long_entry("hello\0"s);
  }));
}

// A menu item and a short entry line that lead to an empty file at the database's end.
std::string empty_trailing_file() {
  return as_string(build::build_guide([](GuideBuilder& g) {
    g.header("Trailing");
    g.menu("M", {{"Text", g.at("e")}, {"Nothing", g.at("end")}});
    g.label("e");
    g.short_entry({{"to nothing", g.at("end")}});
    g.label("end");
  }));
}

ExeRun brevix(const fs::path& dir, const std::vector<std::string>& args) {
  return testing::run_exe(BREVIX_EXE, dir, args);
}
ExeRun brevix_html(const fs::path& dir, const std::vector<std::string>& args) {
  return testing::run_exe(BREVIX_HTML_EXE, dir, args);
}

// ---- Which file is the database: one rule, the same for both programs.

TEST(Database, OneRuleForBothPrograms) {
  const std::string readme = "This is a README, not a guide.\n" + std::string(600, 'x') + "\n";
  struct Row {
    const char* what;
    std::map<std::string, std::string> files;  // laid down first
    std::string arg;
    std::string read;   // the file both programs read, or empty: none
    std::string title;  // its title, which both show
    // Without a file read: the message both print. With one: what brevix prints besides a
    // conversion (an error report, a note), and what brevix-html says instead of a site.
    std::string brevix_says = "";
    std::string html_says = "";
    int brevix_status = 0;
    int html_status = 0;
  };
  const Row rows[] = {
      {"a bare name never opens the bare file (the menu file)",
       {{"GUIDE.ng", titled("ng")}, {"GUIDE", "!name: a menu file\r\n"}},
       "GUIDE",
       "GUIDE.ng",
       "ng"},
      {"a name with a point that exists is the database",
       {{"GUIDE.ng.old", titled("old")}, {"GUIDE.ng", titled("ng")}},
       "GUIDE.ng.old",
       "GUIDE.ng.old",
       "old"},
      {"several points", {{"a.b.c.ng", titled("abc")}}, "a.b.c.ng", "a.b.c.ng", "abc"},
      {"the capital extension named, beside the small one",
       {{"GUIDE.ng", titled("small")}, {"GUIDE.NG", titled("capital")}},
       "GUIDE.NG",
       "GUIDE.NG",
       "capital"},
      {"a name with a point that does not exist falls back to .ng",
       {{"GUIDE.ng", titled("ng")}},
       "GUIDE.xyz",
       "GUIDE.ng",
       "ng"},
      {"then to .NG", {{"GUIDE.NG", titled("NG")}}, "GUIDE", "GUIDE.NG", "NG"},
      {"a directory with a point is passed over",
       {{"v1.2/x", ""}, {"v1.ng", titled("v1")}},
       "v1.2",
       "v1.ng",
       "v1"},
      {"nothing there: the names tried",
       {},
       "GUIDE.xyz",
       "",
       "",
       "cannot read 'GUIDE.xyz': no such file (tried 'GUIDE.xyz', 'GUIDE.ng' and 'GUIDE.NG')",
       "",
       1,
       1},
      {"a directory",
       {{"DIR.ng/x", ""}},
       "DIR",
       "",
       "",
       "cannot read 'DIR.ng': is a directory",
       "",
       1,
       1},
      {"an empty base name",
       {{".ng", titled("x")}},
       ".ng",
       "",
       "",
       "'.ng' has no base name: rename the database",
       "",
       1,
       1},
      {"a hidden file",
       {{".hidden.ng", titled("x")}},
       ".hidden.ng",
       "",
       "",
       "'.hidden.ng' has no base name: rename the database",
       "",
       1,
       1},
      {"a tiny file",
       {{"TINY.ng", "0123456789"}},
       "TINY",
       "TINY.ng",
       "",
       "ERROR 8 !  Database ends 368 bytes too soon\n\n    Byte number = 10\n    EOF = 10\n\n\n",
       "'TINY.ng' is not a guide database (it is 10 bytes long, shorter than the 378-byte "
       "header of a guide)",
       1,
       1},
      {"an empty file",
       {{"NONE.ng", ""}},
       "NONE",
       "NONE.ng",
       "",
       "ERROR 8 !  Database ends 378 bytes too soon\n\n    Byte number = 0\n    EOF = 0\n\n\n",
       "'NONE.ng' is not a guide database (it is empty)",
       1,
       1},
      {"a text file",
       {{"README.txt", readme}},
       "README.txt",
       "README.txt",
       "",
       "ERROR 1 !  Header is",
       "'README.txt' is not a guide database (no section can be read behind its 378-byte "
       "header)",
       1,
       1},
      {"an empty file at the database's end, which items lead to",
       {{"END.ng", empty_trailing_file()}},
       "END",
       "END.ng",
       "Trailing"},
      {"a name in UTF-8: the prefix is four characters",
       {{"\xC3\x9C"
         "bersicht.ng",
         titled("utf")}},
       "\xC3\x9C"
       "bersicht",
       "\xC3\x9C"
       "bersicht.ng",
       "utf"},
      {"a name the batch file cannot carry converts, with a note",
       {{"my guide.ng", titled("space")}},
       "my guide",
       "my guide.ng",
       "space",
       "note: the batch file's command lines cannot carry the name 'my guide' (a space or one "
       "of\n      & | < > ^ % \" breaks them); rename the database to 'my_guide.ng' to rebuild "
       "it\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    for (const auto& [name, bytes] : row.files) {
      fs::create_directories((dir.path() / name).parent_path());
      if (!name.ends_with("/x")) {
        testing::write_file(dir.path() / name, bytes);
      }
    }
    const auto before = snapshot(dir.path());
    const std::string base = row.arg.substr(0, row.arg.find('.'));
    // brevix, into a directory of its own, so that its files stand apart.
    const auto c = brevix(dir.path(), {"-o", "conv", row.arg});
    EXPECT_EQ(c.status, row.brevix_status) << c.out;
    if (row.read.empty()) {
      EXPECT_EQ(c.out, testing::banner() + row.brevix_says + "\n\n");
      EXPECT_FALSE(fs::exists(dir.path() / "conv"));
    } else {
      EXPECT_NE(c.out.find(row.brevix_says), std::string::npos) << c.out;
      const std::string menu = testing::read_file(dir.path() / "conv" / base);
      if (!row.title.empty()) {
        EXPECT_TRUE(menu.starts_with("!name: " + row.title + "\r\n")) << menu;
      }
    }
    // brevix-html, the same argument.
    const auto h = brevix_html(dir.path(), {"-o", "site", row.arg});
    EXPECT_EQ(h.status, row.html_status) << h.err;
    if (row.read.empty()) {
      EXPECT_EQ(h.err, "brevix-html: " + row.brevix_says + "\n");
    } else if (!row.html_says.empty()) {
      EXPECT_EQ(h.err, "brevix-html: " + row.html_says + "\n");
    } else {
      EXPECT_TRUE(h.out.starts_with("Read " + row.read + ": ")) << h.out;
      EXPECT_NE(testing::read_file(dir.path() / "site" / "index.html").find(row.title),
                std::string::npos);
    }
    EXPECT_EQ(fs::exists(dir.path() / "site"), row.html_status != 1);
    // Nothing else changed: the files laid down are as they were.
    auto after = snapshot(dir.path());
    for (auto it = after.begin(); it != after.end();) {
      it = it->first.starts_with("conv") || it->first.starts_with("site") ? after.erase(it)
                                                                          : std::next(it);
    }
    EXPECT_EQ(after, before);
  }
}

// The names the programs give: the prefix counted in UTF-8 characters, shown on the site as
// UTF-8 text; an empty file at the end is a page that items link to, and no damage.
TEST(Database, NamesAndTheEmptyTrailingFile) {
  TempDir dir;
  testing::write_file(dir.path() /
                          "\xC3\x9C"
                          "bersicht.ng",
                      titled("utf"));
  testing::write_file(dir.path() / "abc\xC3\x9C.ng", titled("cut"));
  testing::write_file(dir.path() / "END.ng", empty_trailing_file());
  for (const char* arg : {"\xC3\x9C"
                          "bersicht.ng",
                          "abc\xC3\x9C.ng", "END.ng"}) {
    EXPECT_EQ(brevix(dir.path(), {arg}).status, 0) << arg;
  }
  EXPECT_EQ(testing::read_file(dir.path() / "\xC3\x9C"
                                            "ber_000"),
            "hello\r\n");
  EXPECT_EQ(testing::read_file(dir.path() / "abc\xC3\x9C_000"), "hello\r\n");
  EXPECT_EQ(testing::read_file(dir.path() / "END_001"), "");

  auto r = brevix_html(dir.path(), {"\xC3\x9C"
                                    "bersicht.ng"});
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path site = dir.path() / ("\xC3\x9C"
                                      "bersicht-html");
  const std::string index = testing::read_file(site / "index.html");
  EXPECT_NE(index.find("<code>\xC3\x9C"
                       "bersicht.ng</code>"),
            std::string::npos);
  EXPECT_NE(index.find("href=\"%C3%9Cber_000.html\">"), std::string::npos);
  EXPECT_NE(index.find("<span class=\"name\">\xC3\x9C"
                       "ber_000</span>"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(site / ("\xC3\x9C"
                                 "ber_000.html")));

  r = brevix_html(dir.path(), {"END.ng"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string end_index = testing::read_file(dir.path() / "END-html" / "index.html");
  // Files 1 (the item's) and 2 (the line's) both begin there; the link goes where the
  // conversion's file lookup puts the offset, the last of them.
  EXPECT_NE(end_index.find("<a href=\"END_002.html#s495\">Nothing</a>"), std::string::npos)
      << end_index;
  EXPECT_NE(testing::read_file(dir.path() / "END-html" / "END_002.html").find("id=\"s495\""),
            std::string::npos);
}

// ---- Outputs replace what stands under their names, and nothing else.

TEST(Outputs, HazardsLeaveOtherFilesAlone) {
  const std::string demo = as_string(build::sample_guide());
  const std::string small = titled("Small");
  struct Row {
    const char* what;
    std::function<void(const fs::path&)> prepare;  // in the working directory
    bool html;                                     // brevix-html, else brevix
    std::vector<std::string> args;
    int status;
    std::string says;  // standard error (brevix-html) or a line of the console (brevix)
    // Afterwards: these paths hold these bytes ("-> x" a link, "" gone), and every other
    // path below the working directory is as it was, outside `changes`.
    std::map<std::string, std::string> holds;
    std::string changes;  // the directory the run writes into
  };
  const auto file = [](const fs::path& d, const std::string& name, const std::string& bytes) {
    fs::create_directories((d / name).parent_path());
    testing::write_file(d / name, bytes);
  };
  const auto expected = [](const std::string& name) {
    return testing::read_file(fs::path(BREVIX_SOURCE_DIR) / "examples" / name);
  };
  const Row rows[] = {
      {"a link where the menu file goes",
       [&](const fs::path& d) {
         file(d, "outside.txt", "keep");
         file(d, "DEMO.ng", demo);
         fs::create_symlink("outside.txt", d / "DEMO");
       },
       false,
       {"DEMO"},
       0,
       "SUCCESSFUL",
       {{"DEMO", expected("expected/DEMO")}, {"outside.txt", "keep"}},
       ""},
      {"a hard link where a source file goes",
       [&](const fs::path& d) {
         file(d, "outside.txt", "keep");
         file(d, "DEMO.ng", demo);
         fs::create_hard_link(d / "outside.txt", d / "DEMO_001");
       },
       false,
       {"DEMO"},
       0,
       "SUCCESSFUL",
       {{"DEMO_001", expected("expected/DEMO_001")}, {"outside.txt", "keep"}},
       ""},
      {"the database linked under the menu file's name",
       [&](const fs::path& d) {
         file(d, "DEMO.ng", demo);
         fs::create_symlink("DEMO.ng", d / "DEMO");
       },
       false,
       {"DEMO"},
       0,
       "SUCCESSFUL",
       {{"DEMO", expected("expected/DEMO")}, {"DEMO.ng", demo}},
       ""},
      {"the database hard linked under a source file's name",
       [&](const fs::path& d) {
         file(d, "DEMO.ng", demo);
         fs::create_hard_link(d / "DEMO.ng", d / "DEMO_000");
       },
       false,
       {"DEMO"},
       0,
       "SUCCESSFUL",
       {{"DEMO_000", expected("expected/DEMO_000")}, {"DEMO.ng", demo}},
       ""},
      {"the database named like the batch file",
       [&](const fs::path& d) { file(d, "DEMO.bat", demo); },
       false,
       {"DEMO.bat"},
       1,
       "the batch file would replace the database 'DEMO.bat'; choose another directory with -o",
       {{"DEMO.bat", demo}},
       ""},
      {"a hard link planted in the site's own earlier site",
       [&](const fs::path& d) {
         file(d, "outside.txt", "keep");
         file(d, "DEMO.ng", demo);
         fs::create_directory(d / "site");
         file(d, "site/.brevix-site", expected("DEMO-html/.brevix-site"));
         fs::create_hard_link(d / "outside.txt", d / "site" / "style.css");
         fs::create_symlink("../outside.txt", d / "site" / "index.html");
       },
       true,
       {"-o", "site", "DEMO.ng"},
       0,
       "",
       {{"outside.txt", "keep"},
        {"site/style.css", expected("DEMO-html/style.css")},
        {"site/index.html", expected("DEMO-html/index.html")}},
       "site"},
      {"a directory of the user's own is refused",
       [&](const fs::path& d) {
         file(d, "DEMO.ng", demo);
         file(d, "www/index.html", "my own page");
         file(d, "www/notes.txt", "mine");
       },
       true,
       {"-o", "www", "DEMO.ng"},
       1,
       "brevix-html: 'www' holds files that brevix-html did not write ('index.html', "
       "'notes.txt'); choose a new directory with -o, or add --force to write the site beside "
       "them\n",
       {{"www/index.html", "my own page"}},
       ""},
      {"--force writes beside the user's files, replacing only the site's names",
       [&](const fs::path& d) {
         file(d, "DEMO.ng", demo);
         file(d, "www/index.html", "my own page");
         file(d, "www/notes.txt", "mine");
       },
       true,
       {"-o", "www", "--force", "DEMO.ng"},
       0,
       "",
       {{"www/index.html", expected("DEMO-html/index.html")}, {"www/notes.txt", "mine"}},
       "www"},
      {"a rerun with a smaller guide takes the earlier pages away",
       [&](const fs::path& d) {
         file(d, "DEMO.ng", demo);
         file(d, "SMALL.ng", small);
         ASSERT_EQ(testing::run_exe(BREVIX_HTML_EXE, d, {"-o", "site", "DEMO.ng"}).status, 0);
       },
       true,
       {"-o", "site", "SMALL.ng"},
       0,
       "",
       {{"site/DEMO_000.html", ""}, {"site/DEMO_003.html", ""}, {"site/SMAL_000.html", "?"}},
       "site"},
      {"... and with --force leaves the user's files beside it",
       [&](const fs::path& d) {
         file(d, "DEMO.ng", demo);
         file(d, "SMALL.ng", small);
         ASSERT_EQ(testing::run_exe(BREVIX_HTML_EXE, d, {"-o", "site", "DEMO.ng"}).status, 0);
         file(d, "site/mine.txt", "mine");
       },
       true,
       {"-o", "site", "--force", "SMALL.ng"},
       0,
       "",
       {{"site/DEMO_000.html", ""}, {"site/mine.txt", "mine"}},
       "site"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    row.prepare(dir.path());
    auto before = snapshot(dir.path());
    const auto r = testing::run_exe(row.html ? BREVIX_HTML_EXE : BREVIX_EXE, dir.path(), row.args);
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    if (row.html) {
      EXPECT_EQ(r.err, row.says);
    } else {
      EXPECT_NE(r.out.find(row.says), std::string::npos) << r.out;
    }
    auto after = snapshot(dir.path());
    for (const auto& [path, bytes] : row.holds) {
      if (bytes.empty()) {
        EXPECT_EQ(after.count(path), 0u) << path;
      } else if (bytes == "?") {
        EXPECT_EQ(after.count(path), 1u) << path;
      } else {
        EXPECT_EQ(after[path], bytes) << path;
      }
      before.erase(path);
      after.erase(path);
    }
    // Everything else stands as it was, but the outputs of a successful conversion (beside the
    // database) and of a site (in its directory).
    for (auto* m : {&before, &after}) {
      for (auto it = m->begin(); it != m->end();) {
        const bool output = !row.changes.empty() ? it->first.starts_with(row.changes + "/")
                                                 : r.status == 0 && it->first.starts_with("DEMO") &&
                                                       it->first != "DEMO.ng";
        it = output ? m->erase(it) : std::next(it);
      }
    }
    EXPECT_EQ(after, before);
    for (const auto& [path, bytes] : snapshot(dir.path())) {
      EXPECT_EQ(path.find(".brevix-"s + "0"), std::string::npos) << path;
      EXPECT_FALSE(fs::path(path).filename().string().starts_with(".brevix-") &&
                   fs::path(path).filename() != ".brevix-site")
          << path;
    }
  }
}

// A site that cannot be finished leaves its directory as it was: a full disk while it is
// written (on a small tmpfs, where the test may mount one), and everywhere a console that
// cannot take the report. A new directory is not left behind.
TEST(Outputs, FailedSiteLeavesTheDirectoryAsItWas) {
  TempDir dir;
  testing::write_file(dir.path() / "DEMO.ng", as_string(build::sample_guide()));
  testing::write_file(dir.path() / "SMALL.ng", titled("Small"));
  ASSERT_EQ(brevix_html(dir.path(), {"-o", "site", "SMALL.ng"}).status, 0);
  const auto earlier = snapshot(dir.path() / "site");
  ASSERT_TRUE(fs::exists("/dev/full"));
  for (const char* to : {"site", "new/deeper"}) {
    SCOPED_TRACE(to);
    auto r = testing::run_exe(BREVIX_HTML_EXE, dir.path(), {"-o", to, "DEMO.ng"}, "/dev/full");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(snapshot(dir.path() / "site"), earlier);
    EXPECT_FALSE(fs::exists(dir.path() / "new"));
  }
  const fs::path disk_at = dir.path() / "disk";
  testing::SmallDisk disk(disk_at, 16, 4);  // room for the small site (6 pages), not for both
  if (!disk.mounted()) {
    GTEST_SKIP() << "no small tmpfs can be mounted here (not root, or a container forbids it); "
                    "a full standard output stood in for a full disk";
  }
  ASSERT_EQ(brevix_html(dir.path(), {"-o", "disk/site", "SMALL.ng"}).status, 0);
  const auto on_disk = snapshot(disk_at);
  for (const char* to : {"disk/site", "disk/new/deeper"}) {
    SCOPED_TRACE(to);
    auto r = brevix_html(dir.path(), {"-o", to, "DEMO.ng"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("': no space left on device\n"), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(disk_at), on_disk);
  }
}

// ---- The console.

// A console that cannot be written makes the status 1, whatever the run did.
TEST(Console, WriteErrorsMakeTheStatusOne) {
  TempDir dir;
  testing::write_file(dir.path() / "DEMO.ng", as_string(build::sample_guide()));
  for (const char* exe : {BREVIX_EXE, BREVIX_HTML_EXE}) {
    for (const char* arg : {"--help", "--version", "DEMO.ng"}) {
      SCOPED_TRACE(std::string(exe) + " " + arg);
      EXPECT_EQ(testing::run_exe(exe, dir.path(), {arg}, "/dev/full").status, 1);
    }
  }
}

// ---- Interrupts, part-way through a large generated guide.

struct PipedRun {
  int status = -1;
  std::string out;
};

// Runs brevix with its standard output into a pipe that holds one page, and so stops the run
// part-way, blocked on its console: then either sends `sig` and reads everything, or reads
// `lines` lines and closes the pipe, as `| head -3` does.
PipedRun run_piped(const fs::path& dir, const std::vector<std::string>& args, int sig, int lines) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  fcntl(fds[0], F_SETPIPE_SZ, 4096);
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(60);
    close(fds[0]);
    dup2(fds[1], 1);
    close(fds[1]);
    if (chdir(dir.c_str()) != 0) {
      _exit(127);
    }
    std::vector<char*> argv{const_cast<char*>(BREVIX_EXE)};
    for (const auto& a : args) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    execv(BREVIX_EXE, argv.data());
    _exit(127);
  }
  close(fds[1]);
  PipedRun r;
  const auto read_some = [&] {
    char buf[4096];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      r.out.append(buf, static_cast<std::size_t>(n));
    }
    return n > 0;
  };
  if (sig != 0) {
    // The pipe fills and the run waits on its console.
    int queued = 0;
    for (int k = 0; k < 20000 && queued < 4096; ++k) {
      usleep(500);
      ioctl(fds[0], FIONREAD, &queued);
    }
    EXPECT_EQ(queued, 4096);
    kill(pid, sig);
    while (read_some()) {
    }
  } else {
    while (std::count(r.out.begin(), r.out.end(), '\n') < lines && read_some()) {
    }
  }
  close(fds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return r;
}

TEST(Interrupts, NoOutputIsEverEmptyOrCut) {
  TempDir dir;
  const fs::path db = dir.path() / "BIG.ng";
  const fs::path earlier_db = dir.path() / "earlier" / "BIG.ng";
  fs::create_directories(earlier_db.parent_path());
  testing::write_file(db, as_string(build::synthetic_guide(24 << 20, 1)));
  testing::write_file(earlier_db, as_string(build::synthetic_guide(20 << 20, 2)));
  // What a complete run writes, and the earlier outputs that the interrupted runs go over.
  ASSERT_EQ(brevix(dir.path(), {"-o", "complete", "BIG.ng"}).status, 0);
  ASSERT_EQ(brevix(dir.path(), {"-o", "earlier/out", "earlier/BIG.ng"}).status, 0);
  const auto complete = testing::list_files(dir.path() / "complete");
  const auto earlier = testing::list_files(dir.path() / "earlier" / "out");
  ASSERT_GT(complete.size(), 300u);

  const std::regex note(
      "\ninterrupted: BIG and BIG_000 to BIG_([0-9]+) were written; the other files are "
      "unchanged\n$");
  struct Row {
    const char* what;
    int sig;
    int status;
  } rows[] = {
      {"SIGTERM", SIGTERM, 128 + SIGTERM}, {"SIGINT", SIGINT, 128 + SIGINT}, {"| head -3", 0, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path out = dir.path() / "out";
    fs::remove_all(out);
    fs::copy(dir.path() / "earlier" / "out", out);
    const PipedRun r = run_piped(dir.path(), {"-o", "out", "BIG.ng"}, row.sig, 3);
    EXPECT_EQ(r.status, row.status);
    const auto files = testing::list_files(out);
    for (const auto& [name, bytes] : files) {
      EXPECT_FALSE(name.starts_with(".brevix-")) << name;
    }
    if (row.sig == 0) {
      // The console went away; the conversion finished all the same.
      EXPECT_TRUE(files == complete);
      continue;
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, note)) << r.out.substr(r.out.size() - 300);
    const int last = std::stoi(m[1]);
    EXPECT_GT(last, 10);
    EXPECT_LT(last, static_cast<int>(complete.size()) - 10);
    for (const auto& [name, bytes] : files) {
      const bool written =
          name == "BIG" || (name.starts_with("BIG_") && std::stoi(name.substr(4)) <= last);
      const auto& expected = written ? complete : earlier;
      ASSERT_EQ(expected.count(name), 1u) << name;
      EXPECT_TRUE(bytes == expected.at(name))
          << name << (written ? " (written)" : " (earlier)") << " last " << last << ": "
          << bytes.size() << " bytes, complete "
          << (complete.count(name) ? complete.at(name).size() : 0)
          << (bytes == complete.at(name) ? " =complete " : " ") << " earlier "
          << earlier.at(name).size() << " " << (written ? earlier : complete).count(name) << " "
          << expected.at(name).size();
    }
    for (const auto& [name, bytes] : earlier) {
      EXPECT_EQ(files.count(name), 1u) << name;
    }
  }
}

// An interrupted site leaves its directory as it was before the run, or, when the signal came
// while the finished site took its place, exactly the new site.
TEST(Interrupts, SiteIsAllOrNothing) {
  TempDir dir;
  testing::write_file(dir.path() / "BIG.ng", as_string(build::synthetic_guide(24 << 20, 3)));
  testing::write_file(dir.path() / "SMALL.ng", titled("Small"));
  ASSERT_EQ(brevix_html(dir.path(), {"-o", "site", "SMALL.ng"}).status, 0);
  ASSERT_EQ(brevix_html(dir.path(), {"-o", "complete", "BIG.ng"}).status, 0);
  const auto earlier = snapshot(dir.path() / "site");
  const auto complete = snapshot(dir.path() / "complete");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    const pid_t pid = fork();
    if (pid == 0) {
      alarm(60);
      if (chdir(dir.path().c_str()) != 0) {
        _exit(127);
      }
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(BREVIX_HTML_EXE, BREVIX_HTML_EXE, "-o", "site", "BIG.ng", nullptr);
      _exit(127);
    }
    // Until the pages are being written; on a loaded machine the run may end before this sees
    // them, and then it must have written the whole site.
    int wstatus = 0;
    bool ended = false;
    for (int k = 0; k < 20000 && !ended; ++k) {
      bool writing = false;
      for (const auto& e : fs::directory_iterator(dir.path() / "site")) {
        writing |= e.path().filename().string().starts_with(".brevix-" + std::to_string(pid));
      }
      if (writing) {
        break;
      }
      ended = waitpid(pid, &wstatus, WNOHANG) == pid;
      usleep(200);
    }
    if (!ended) {
      kill(pid, sig);
      waitpid(pid, &wstatus, 0);
    }
    const bool whole_run = WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
    EXPECT_TRUE((WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == sig) || whole_run);
    const auto now = snapshot(dir.path() / "site");
    EXPECT_TRUE(now == earlier || now == complete);
    EXPECT_TRUE(!whole_run || now == complete);
    if (now == complete) {  // put the earlier site back
      fs::remove_all(dir.path() / "site");
      ASSERT_EQ(brevix_html(dir.path(), {"-o", "site", "--force", "SMALL.ng"}).status, 0);
    }
  }
}

}  // namespace
}  // namespace brevix
