// The tools as a user meets them: wrong arguments get the usage, failures a message and a
// non-zero status, and nothing is removed that the tool did not create.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace brevix {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

struct ToolRun {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs argv in dir. With `path`, argv[0] is looked up through PATH=path, as a shell would.
ToolRun run_tool(const fs::path& dir, const std::vector<std::string>& args,
                 const std::string& path = "") {
  const fs::path out = dir.parent_path() / (dir.filename().string() + ".out");
  const fs::path err = dir.parent_path() / (dir.filename().string() + ".err");
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) {
      _exit(126);
    }
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> argv;
    for (const auto& a : args) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    if (!path.empty()) {
      setenv("PATH", path.c_str(), 1);
      execvp(argv[0], argv.data());
    } else {
      execv(argv[0], argv.data());
    }
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ToolRun r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = read_file(out);
  r.err = read_file(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

// Every path under dir, relative, with a file's contents or "<dir>".
std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> t;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    t[name] = e.is_directory() ? "<dir>" : read_file(e.path());
  }
  return t;
}

TEST(Tools, WrongArgumentsGetTheUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {BENCH_EXE, "--rounds"},
      {BENCH_EXE, "--rounds", "0"},
      {BENCH_EXE, "--rounds", "x"},
      {BENCH_EXE, "--rounds", "-3"},
      {BENCH_EXE, "--bogus", "1"},
      {BENCH_EXE, "-x"},
      {BENCH_EXE, "--size", "10X"},
      {BENCH_EXE, "--size", "-5"},
      {BENCH_EXE, "--size", "-5M"},
      {BENCH_EXE, "--size", "2049M"},
      {BENCH_EXE, "--size", "3G"},
      {BENCH_EXE, "--size", "99999999999999999999999"},
      {BENCH_EXE, "--size", ""},
      {BENCH_EXE, "--seed", "1x"},
      {MKGUIDE_EXE},
      {MKGUIDE_EXE, "--size", "10X", "out.ng"},
      {MKGUIDE_EXE, "--size", "-1", "out.ng"},
      {MKGUIDE_EXE, "--size", "2147483649", "out.ng"},
      {MKGUIDE_EXE, "out.ng", "--size"},
      {MKGUIDE_EXE, "--bogus", "out.ng"},
      {MKGUIDE_EXE, "a.ng", "b.ng"},
      {MKCORPUS_EXE},
      {MKCORPUS_EXE, "a", "b"},
  };
  for (const auto& args : cases) {
    TempDir dir;
    const ToolRun r = run_tool(dir.path(), args);
    std::string line;
    for (const auto& a : args) {
      line += " '" + a + "'";
    }
    EXPECT_EQ(r.status, 2) << line;
    EXPECT_NE(r.err.find("usage: "), std::string::npos) << line << ": " << r.err;
    EXPECT_TRUE(tree(dir.path()).empty()) << line;
  }
}

// A whole benchmark on a tiny guide: started through PATH from a directory that holds a file
// named like its default work directory's old name (as build/ holds bench itself), among files
// of the user's in the work directory, which all stay as they were.
TEST(Tools, BenchRunsAndRemovesOnlyWhatItCreated) {
  TempDir dir;
  write_file(dir.path() / "bench", "a file named like the tool");
  fs::create_directories(dir.path() / "bench-work" / "round-mine");
  write_file(dir.path() / "bench-work" / "round-mine" / "keep", "mine");
  write_file(dir.path() / "bench-work" / "notes.txt", "mine too");
  const auto before = tree(dir.path());

  const ToolRun r =
      run_tool(dir.path(), {"bench", "--size", "4K", "--rounds", "1"},
               fs::path(BENCH_EXE).parent_path().string() + ":" + std::getenv("PATH"));
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line : {"warm-up:", "round 1:", "median brevix (A):", "median cp (B):",
                           "median floor (C):", "ratio A/B:", "ratio A/C:", "peak memory of A:"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
  }
  auto after = tree(dir.path());
  EXPECT_EQ(after.erase("bench-work/synthetic-4096-1.ng"), 1u);  // kept for the next run
  EXPECT_EQ(after, before);
}

TEST(Tools, BenchFailuresEndWithAMessage) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"--dir names a file", {BENCH_EXE, "--size", "4K", "--dir", "afile"}, "is not a directory"},
      {"the database is a directory",
       {BENCH_EXE, "--size", "4K", "--dir", "work"},
       "is not a regular file"},
      {"brevix fails",
       {BENCH_EXE, "--size", "4K", "--dir", "work", "--brevix", "/bin/false"},
       "failed with exit status 1"},
      {"no brevix", {BENCH_EXE, "--brevix", "missing/brevix"}, "no brevix binary"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir.path() / "afile", "not a directory");
    if (std::string(c.what) == "the database is a directory") {
      fs::create_directories(dir.path() / "work" / "synthetic-4096-1.ng");
    } else {
      fs::create_directories(dir.path() / "work");
    }
    if (std::string(c.what) == "brevix fails") {
      // A database that is there already: only brevix fails.
      write_file(dir.path() / "work" / "synthetic-4096-1.ng", "x");
    }
    const auto before = tree(dir.path());
    const ToolRun r = run_tool(dir.path(), c.args);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(tree(dir.path()), before) << c.what;
  }
}

// The generator writes under a temporary name and renames the complete guide into place: a
// failure leaves nothing behind, a success only the guide.
TEST(Tools, GeneratorLeavesNoPartialGuide) {
  TempDir dir;
  ToolRun r = run_tool(dir.path(), {MKGUIDE_EXE, "--size", "4K", "--seed", "3", "g.ng"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto files = tree(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_GE(files["g.ng"].size(), 4096u);

  fs::create_directory(dir.path() / "taken.ng");
  r = run_tool(dir.path(), {MKGUIDE_EXE, "--size", "4K", "taken.ng"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write 'taken.ng'"), std::string::npos) << r.err;
  files = tree(dir.path());
  EXPECT_EQ(files.size(), 2u);  // g.ng and the directory, nothing partial
}

TEST(Tools, CorpusWriterNeedsItsDirectory) {
  TempDir dir;
  ToolRun r = run_tool(dir.path(), {MKCORPUS_EXE, "missing"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("'missing' is no directory"), std::string::npos) << r.err;
  EXPECT_TRUE(tree(dir.path()).empty());

  fs::create_directory(dir.path() / "corpus");
  r = run_tool(dir.path(), {MKCORPUS_EXE, "corpus"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(tree(dir.path() / "corpus").empty());
}

}  // namespace
}  // namespace brevix
