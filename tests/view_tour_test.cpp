// brevix-view in a real terminal: tmux runs it in a pane of its own server, keys are sent to the
// pane and the screen is read back with capture-pane at each step of a tour: the sample guide,
// a generated guide, damaged guides, and a terminal without UTF-8. Every tour ends with q and
// exit status 0. Without tmux the tours are skipped, loudly; in CI (CI=true) that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "brevix_version.h"
#include "guide/guide.h"
#include "sample_guide.h"
#include "synthetic_guide.h"
#include "test_support.h"

namespace brevix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return q + "'";
}

// Output and exit status of a shell command.
std::pair<int, std::string> shell(const std::string& cmd) {
  std::FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
    out.append(buf, n);
  }
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

bool have_tmux() {
  return shell("command -v tmux").first == 0;
}

// Every tour needs tmux.
class ViewTour : public ::testing::Test {
 protected:
  void SetUp() override {
    if (have_tmux()) {
      return;
    }
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") {
      FAIL() << "tmux is missing (install the Debian package tmux)";
    }
    std::fprintf(stderr,
                 "##################################################################\n"
                 "## terminal tours SKIPPED: tmux is not installed                ##\n"
                 "## (apt-get install -y tmux, or run .ci/run)                    ##\n"
                 "##################################################################\n");
    GTEST_SKIP() << "tmux is not installed";
  }
};

// The row of a screen that shows a text, counted from 0; -1 when none does.
int row_of(const std::string& screen, const std::string& text) {
  int row = 0;
  std::size_t at = 0;
  const std::size_t hit = screen.find(text);
  if (hit == std::string::npos) {
    return -1;
  }
  while ((at = screen.find('\n', at)) != std::string::npos && at < hit) {
    ++row;
    ++at;
  }
  return row;
}

std::string line(const std::string& screen, int row) {
  std::size_t at = 0;
  for (int r = 0; r < row && at != std::string::npos; ++r) {
    at = screen.find('\n', at);
    at = at == std::string::npos ? at : at + 1;
  }
  return at == std::string::npos ? "" : screen.substr(at, screen.find('\n', at) - at);
}

// brevix-view in a tmux pane of a server of its own.
class Pane {
 public:
  Pane(const fs::path& dir, const std::string& args, int cols, int rows,
       const std::string& locale = "C.UTF-8")
      : dir_(dir), tmux_("tmux -S " + quote((dir / "tmux.sock").string()) + " -f /dev/null") {
    fs::remove(dir / "status");
    const std::string cmd = "cd " + quote(dir.string()) + " && " + quote(BREVIX_VIEW_EXE) + " " +
                            args + " 2>view.err; echo $? >status";
    const auto [status, out] =
        shell(tmux_ + " new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
              " -e LC_ALL=" + locale + " " + quote(cmd));
    started_ = status == 0;
    EXPECT_TRUE(started_) << out;
  }
  bool started() const { return started_; }
  // Whether the viewer has ended (it should not before q).
  bool ended() { return fs::exists(dir_ / "status"); }
  ~Pane() { shell(tmux_ + " kill-server"); }

  std::string capture() { return shell(tmux_ + " capture-pane -p").second; }
  // Waits until the screen shows what `ok` looks for and stays so for a moment (a terminal
  // that was resized shows its old rows until the viewer has drawn anew); the screen.
  std::string wait_until(const std::function<bool(const std::string&)>& ok,
                         const std::string& what) {
    std::string screen;
    for (auto until = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms)) {
      screen = capture();
      if (ok(screen)) {
        std::this_thread::sleep_for(40ms);
        if (capture() == screen) {
          return screen;
        }
        continue;
      }
      if (ended()) {
        break;
      }
    }
    ADD_FAILURE() << "the screen never showed " << what << "; it shows:\n"
                  << screen
                  << (ended() ? "\nbrevix-view has ended: " + testing::read_file(dir_ / "view.err")
                              : "");
    return screen;
  }
  std::string wait_for(const std::string& text) {
    return wait_until(
        [&](const std::string& screen) { return screen.find(text) != std::string::npos; },
        "'" + text + "'");
  }
  // Sends keys by their tmux names (Enter, Escape, F10, Down, M-c, or characters).
  void keys(const std::string& names) { shell(tmux_ + " send-keys " + names); }
  // Bytes as they come from the terminal (a mouse report, say).
  void bytes(const std::string& hex) { shell(tmux_ + " send-keys -H " + hex); }
  void resize(int cols, int rows) {
    shell(tmux_ + " resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }
  // Quits with q: the exit status, once the viewer has ended.
  int quit() {
    keys("q");
    for (auto until = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms)) {
      const std::string s = testing::read_file(dir_ / "status");
      if (!s.empty()) {
        EXPECT_EQ(testing::read_file(dir_ / "view.err"), "");
        return std::stoi(s);
      }
    }
    ADD_FAILURE() << "brevix-view did not end after q:\n" << capture();
    return -1;
  }

 private:
  fs::path dir_;
  std::string tmux_;
  bool started_ = false;
};

// The characters of a line in UTF-8.
int columns(const std::string& line) {
  return static_cast<int>(
      std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// As much of a line as a text it should begin with.
std::string head(const std::string& line, const std::string& like) {
  return line.substr(0, like.size());
}

// Waits until the screen shows a text on a row (after a resize, say); the screen.
std::string wait_at(Pane& p, const std::string& text, int row) {
  return p.wait_until([&](const std::string& screen) { return row_of(screen, text) == row; },
                      "'" + text + "' on row " + std::to_string(row));
}

TEST_F(ViewTour, SampleGuide) {
  testing::TempDir dir;
  fs::copy_file(fs::path(BREVIX_SOURCE_DIR) / "examples" / "DEMO.ng", dir.path() / "DEMO.ng");
  Pane p(dir.path(), "DEMO", 100, 30);
  ASSERT_TRUE(p.started());
  std::string s = p.wait_for("DEMO_000 \u2502 line 1 of 4");
  EXPECT_EQ(line(s, 0), " Brevix demo guide   Functions  Commands");
  EXPECT_NE(line(s, 1).find("Functions \u203A Strings"), std::string::npos);
  EXPECT_EQ(head(line(s, 2), "\u2502 LEFT()      Leftmost characters"),
            "\u2502 LEFT()      Leftmost characters");
  EXPECT_EQ(line(s, 29),
            " \u2191\u2193 move  Enter open  Esc back  m menus  / search  ? keys  q quit");

  // A menu item: the menu opens, the bar goes to the second item, Enter opens it.
  p.keys("F10");
  s = p.wait_for("\u2502 Numbers");
  EXPECT_EQ(row_of(s, "\u2502 Strings"), 2);
  p.keys("Down Enter");
  s = p.wait_for("Functions \u203A Numbers");
  EXPECT_EQ(head(line(s, 2), "\u2502 VAL()       Number from text"),
            "\u2502 VAL()       Number from text");
  // The bar moves.
  p.keys("Down");
  p.wait_for("DEMO_001 \u2502 line 2 of 2");
  p.keys("Up");
  p.wait_for("DEMO_001 \u2502 line 1 of 2");
  // A long entry, and the next one of the list.
  p.keys("Enter");
  s = p.wait_for("entry 1 of 2 \u00B7 4 lines");
  EXPECT_EQ(head(line(s, 2), "\u2502 VAL(<text>)"), "\u2502 VAL(<text>)");
  EXPECT_EQ(head(line(s, 5), "\u2502     ? VAL(\"12\")        // 12"),
            "\u2502     ? VAL(\"12\")        // 12");
  EXPECT_NE(line(s, 27).find("See also: STR() \u00B7 LEFT()"), std::string::npos);
  p.keys("+");
  s = p.wait_for("entry 2 of 2 \u00B7 3 lines");
  EXPECT_EQ(head(line(s, 2), "\u2502 STR(<number>)"), "\u2502 STR(<number>)");
  // Back to the first, its see-also titles, and one of them followed.
  p.keys("-");
  p.wait_for("entry 1 of 2");
  p.keys("s");
  s = p.wait_for("See also \u2500");
  EXPECT_NE(s.find("\u2502 STR()"), std::string::npos);
  EXPECT_NE(s.find("\u2502 LEFT()"), std::string::npos);
  p.keys("Down Enter");
  s = p.wait_for("See also: LEFT() ");
  EXPECT_EQ(head(line(s, 2), "\u2502 LEFT(<text>, <count>)"), "\u2502 LEFT(<text>, <count>)");
  EXPECT_NE(s.find("DEMO_000 \u2502 entry 1 of 3"), std::string::npos);
  // Back twice: the long entry, then the list with the bar where it was.
  p.keys("Escape");
  p.wait_for("DEMO_001 \u2502 entry 1 of 2");
  p.keys("BSpace");
  s = p.wait_for("DEMO_001 \u2502 line 1 of 2");
  EXPECT_NE(line(s, 1).find("Functions \u203A Numbers"), std::string::npos);
  // Search, then the next match around the end of the guide.
  p.keys("/ c o n v e r s Enter");
  s = p.wait_for("Found \"convers\": n next, N previous");
  EXPECT_NE(s.find("DEMO_003 \u2502 3 lines"), std::string::npos);
  EXPECT_EQ(head(line(s, 2), "\u2502 Conversions"), "\u2502 Conversions");
  p.keys("n");
  s = p.wait_for("went on from the start of the guide");
  EXPECT_NE(s.find("DEMO_000 \u2502 line 4 of 4"), std::string::npos);
  // The mouse: a click moves the bar to a line, a second click opens it (X10 reports: the
  // button plus 32, then the column and the row plus 33).
  p.bytes("1b 5b 4d 20 2a 24");
  p.bytes("1b 5b 4d 23 2a 24");
  p.wait_for("DEMO_000 \u2502 line 2 of 4");
  p.bytes("1b 5b 4d 20 2a 24");
  p.bytes("1b 5b 4d 23 2a 24");
  s = p.wait_for("RIGHT(<text>, <count>)");
  // The window at 80 x 24 and at 160 x 50.
  p.resize(80, 24);
  s = wait_at(p, "\u2502RIGHT(<text>, <count>)", 2);
  EXPECT_EQ(row_of(s, "DEMO_000 \u2502 entry 2 of 3"), 22);
  EXPECT_EQ(head(line(s, 21), "\u2514\u2500 See also: LEFT() \u2500"),
            "\u2514\u2500 See also: LEFT() \u2500");
  EXPECT_EQ(columns(line(s, 21)), 80);
  p.resize(160, 50);
  s = wait_at(p, "DEMO_000 \u2502 entry 2 of 3", 48);
  EXPECT_EQ(head(line(s, 2), "\u2502 RIGHT(<text>, <count>)"), "\u2502 RIGHT(<text>, <count>)");
  EXPECT_EQ(columns(line(s, 47)), 160);  // the frame's foot
  // The keys.
  p.keys("?");
  p.wait_for("go back the way you came");
  p.keys("x");
  p.wait_for("\u2191\u2193 scroll");
  EXPECT_EQ(p.quit(), 0);
}

// A generated guide: what the tour expects is read from the guide itself.
TEST_F(ViewTour, GeneratedGuide) {
  testing::TempDir dir;
  const build::Bytes db = build::synthetic_guide(1 << 20, 3);
  testing::write_file(dir.path() / "gen.ng", testing::as_string(db));
  guide::Guide g = guide::Guide::from_memory(db.data(), db.size());
  // The first 30 bytes of an entry's first line that is not empty.
  const auto first_line = [&](std::int64_t offset) {
    const guide::ReadResult r = g.read_at(offset);
    EXPECT_TRUE(r.ok());
    std::vector<std::string> texts;
    if (r.section.is_short()) {
      for (const auto& l : r.section.short_entry().lines) {
        texts.push_back(l.text);
      }
    } else {
      texts = r.section.long_entry().lines;
    }
    for (const std::string& t : texts) {
      if (t.find_first_not_of(' ') != std::string::npos) {
        return t.substr(0, 30);
      }
    }
    ADD_FAILURE() << "an entry without text at " << offset;
    return std::string();
  };
  const auto& menu = g.menus().at(0);
  const guide::ReadResult list = g.read_at(menu.items.at(2).target);
  ASSERT_TRUE(list.ok() && list.section.is_short());
  // The first two lines of the list that lead to long entries.
  std::vector<std::pair<int, std::int32_t>> lines;
  for (std::size_t k = 0; k < list.section.short_entry().lines.size() && lines.size() < 2; ++k) {
    const auto& t = list.section.short_entry().lines[k].target;
    if (t && g.is_long_at(*t)) {
      lines.push_back({static_cast<int>(k), *t});
    }
  }
  ASSERT_EQ(lines.size(), 2u);

  Pane p(dir.path(), "gen.ng", 100, 30);
  ASSERT_TRUE(p.started());
  p.wait_for("gen_000 \u2502 line 1 of");
  p.keys("F10 Down Down Enter");
  std::string s = p.wait_for(first_line(menu.items[2].target));
  for (int k = 0; k < lines[0].first; ++k) {
    p.keys("Down");
  }
  p.wait_for("\u2502 line " + std::to_string(lines[0].first + 1) + " of");
  p.keys("Enter");
  s = p.wait_for(first_line(lines[0].second));
  EXPECT_NE(s.find("entry 1 of"), std::string::npos);
  p.keys("+");
  s = p.wait_for(first_line(lines[1].second));
  EXPECT_NE(s.find("entry 2 of"), std::string::npos);
  // See-also, when the entry has some: the pick list and its first title.
  const guide::ReadResult entry = g.read_at(lines[1].second);
  const auto& titles = entry.section.long_entry().seealso;
  if (!titles.empty() && titles[0].target) {
    p.keys("s");
    p.wait_for("See also \u2500");
    p.keys("Enter");
    s = p.wait_for(first_line(*titles[0].target));
    p.keys("Escape");
    p.wait_for(first_line(lines[1].second));
  }
  p.keys("Escape");
  s = p.wait_for("\u2502 line " + std::to_string(lines[1].first + 1) + " of");
  // Search: a word of the generated texts, and one they do not hold.
  p.keys("/ s c r e e n Enter");
  p.wait_for("Found \"screen\"");
  p.keys("n");
  p.wait_for("Found \"screen\"");
  p.keys("/ q q z z q q Enter");
  p.wait_for("Not found: \"qqzzqq\"");
  p.resize(80, 24);
  wait_at(p, " Synthetic guide \u2502 gen_0", 22);
  p.resize(160, 50);
  wait_at(p, " Synthetic guide \u2502 gen_0", 48);
  EXPECT_EQ(p.quit(), 0);
}

// Damaged guides: the sample cut inside its second file, and a generated guide cut short with
// bytes scribbled over. What can be read is shown, what cannot is said; no crash.
TEST_F(ViewTour, DamagedGuides) {
  testing::TempDir dir;
  const build::Bytes sample = build::sample_guide();
  testing::write_file(dir.path() / "CUT.ng",
                      testing::as_string(build::Bytes(sample.begin(), sample.begin() + 954)));
  {
    Pane p(dir.path(), "CUT.ng", 100, 30);
    ASSERT_TRUE(p.started());
    std::string s = p.wait_for("damaged guide");
    EXPECT_EQ(head(line(s, 2), "\u2502 LEFT()      Leftmost characters"),
              "\u2502 LEFT()      Leftmost characters");
    p.keys("F10 Down Enter");
    s = p.wait_for("Nothing can be shown here.");
    EXPECT_NE(s.find("Byte 914: the section runs past the end of the database."),
              std::string::npos);
    EXPECT_NE(s.find("CUT_001 \u2502 byte 914"), std::string::npos);
    p.keys("Escape Down Down Down Enter");
    s = p.wait_for("Nothing can be shown here.");
    p.keys("+ s / v a l Enter");
    p.wait_for("Not found: \"val\"");
    p.keys("Escape M-c Enter");
    p.wait_for("Nothing can be shown here.");
    p.resize(80, 24);
    wait_at(p, "damaged guide", 22);
    EXPECT_EQ(p.quit(), 0);
  }
  build::Bytes gen = build::synthetic_guide(256 << 10, 9);
  gen.resize(gen.size() * 2 / 3);
  for (std::size_t k = kHeaderBytes + 5000; k < gen.size(); k += 7919) {
    gen[k] = static_cast<std::uint8_t>(k * 31);
  }
  testing::write_file(dir.path() / "BAD.ng", testing::as_string(gen));
  Pane p(dir.path(), "BAD.ng", 100, 30);
  ASSERT_TRUE(p.started());
  p.wait_for("damaged guide: ");
  for (const char* step : {"F10 End Enter Enter", "End Enter", "+ + + - s Enter", "Escape Escape",
                           "M-m Left Left Enter PageDown Enter", "/ r e c o r d Enter", "n N n"}) {
    p.keys(step);
    p.wait_for("damaged guide: ");
  }
  p.resize(80, 24);
  wait_at(p, "damaged guide: ", 22);
  EXPECT_EQ(p.quit(), 0);
}

// A terminal whose locale is not UTF-8: ASCII lines and boxes, and a notice saying so.
TEST_F(ViewTour, TerminalWithoutUtf8) {
  testing::TempDir dir;
  fs::copy_file(fs::path(BREVIX_SOURCE_DIR) / "examples" / "DEMO.ng", dir.path() / "DEMO.ng");
  Pane p(dir.path(), "DEMO.ng", 80, 24, "C");
  ASSERT_TRUE(p.started());
  std::string s =
      p.wait_for(" This terminal does not show UTF-8: lines and boxes are drawn in ASCII.");
  EXPECT_EQ(head(line(s, 1), "+- Functions > Strings ---"), "+- Functions > Strings ---");
  EXPECT_EQ(head(line(s, 2), "|LEFT()      Leftmost characters"),
            "|LEFT()      Leftmost characters");
  p.keys("Enter");
  s = p.wait_for("See also: RIGHT() - VAL()");
  EXPECT_NE(s.find(" Brevix demo guide | DEMO_000 | entry 1 of 3"), std::string::npos);
  EXPECT_EQ(p.quit(), 0);
}

// The command line, before any terminal is taken over: each row runs brevix-view with its
// standard input from /dev/null and checks the status and what was said.
TEST(ViewCommand, RefusesWhatItCannotShow) {
  testing::TempDir dir;
  fs::copy_file(fs::path(BREVIX_SOURCE_DIR) / "examples" / "DEMO.ng", dir.path() / "DEMO.ng");
  struct Case {
    const char* args;
    int status;
    std::string says;  // the first line on standard output and error
  };
  const Case cases[] = {
      {"", 1, "brevix-view: no database given"},
      {"NONE", 1, "brevix-view: cannot read 'NONE.ng': no such file"},
      {"--codepage 999 DEMO", 1, "brevix-view: unknown code page '999' (known: 437"},
      {"--codepage=x DEMO", 1, "brevix-view: unknown code page 'x' (known: 437"},
      {"--bogus DEMO", 1, "brevix-view: "},
      {"-o out DEMO", 1, "brevix-view: -o has no use: the viewer writes no files"},
      {"DEMO", 1, "brevix-view: standard input and output must be a terminal"},
      {"--codepage 437 DEMO.ng", 1, "brevix-view: standard input and output must be a terminal"},
      {"--help", 0, "usage: brevix-view [--codepage CP] DATABASE"},
      {"DEMO --version", 0, "brevix-view " + std::string(kVersion) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto [status, out] = shell("cd " + quote(dir.path().string()) + " && " +
                                     quote(BREVIX_VIEW_EXE) + " " + c.args + " </dev/null");
    EXPECT_EQ(status, c.status) << out;
    EXPECT_EQ(out.substr(0, c.says.size()), c.says) << out;
  }
  // Nothing was written.
  EXPECT_EQ(testing::list_files(dir.path()).size(), 1u);
}

}  // namespace
}  // namespace brevix
