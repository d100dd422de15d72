// What the programs do with the user's files, end to end on the real binaries: how outputs
// replace what stands under their names, what an interrupt leaves and what a console that goes
// away does.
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

ExeRun brevix(const fs::path& dir, const std::vector<std::string>& args) {
  return testing::run_exe(BREVIX_EXE, dir, args);
}
// ---- Outputs replace what stands under their names, and nothing else.

TEST(Outputs, HazardsLeaveOtherFilesAlone) {
  const std::string demo = as_string(build::sample_guide());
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

// ---- The console.

// A console that cannot be written makes the status 1, whatever the run did.
TEST(Console, WriteErrorsMakeTheStatusOne) {
  TempDir dir;
  testing::write_file(dir.path() / "DEMO.ng", as_string(build::sample_guide()));
  for (const char* exe : {BREVIX_EXE}) {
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

}  // namespace
}  // namespace brevix
