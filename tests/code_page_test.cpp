// The code pages: every byte of every one against Python's codecs, the generated tables as the
// generator makes them today, and the lookup by number.
#include "guide/code_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "test_support.h"

namespace brevix {
namespace {

namespace fs = std::filesystem;

// What a command prints on standard output, and whether it succeeded.
bool run_output(const std::string& command, std::string& out) {
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) {
    return false;
  }
  char buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
    out.append(buf, n);
  }
  return pclose(p) == 0;
}

const fs::path kGenerator = fs::path(BREVIX_SOURCE_DIR) / "tools" / "gen_code_pages.py";

// Skips a test that needs python3 where it is missing, and fails it in CI.
#define REQUIRE_PYTHON()                                                                          \
  if (const std::string python = BREVIX_PYTHON; python.empty() || python.ends_with("NOTFOUND")) { \
    if (std::getenv("CI") != nullptr) {                                                           \
      FAIL() << "python3 is missing";                                                             \
    }                                                                                             \
    GTEST_SKIP() << "python3 is missing; the code pages are not held against its codecs";         \
  }

// A code point in UTF-8.
std::string utf8(unsigned long cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// Every byte of every code page: 0x80 to 0xFE as the codec decodes it (U+FFFD where it decodes
// none), 0xFF a no-break space, the rest as code page 437 shows it (ASCII, the screen's symbols
// for the control range and 0x7F) and the codec for the printable ASCII.
TEST(CodePage, EveryByteAsTheCodecsDecodeIt) {
  REQUIRE_PYTHON();
  std::string listing;
  ASSERT_TRUE(
      run_output(std::string(BREVIX_PYTHON) + " " + kGenerator.string() + " --list", listing));
  std::map<int, int> bytes_seen;
  std::size_t at = 0;
  while (at < listing.size()) {
    const std::size_t end = listing.find('\n', at);
    int page = 0;
    unsigned byte = 0;
    unsigned long cp = 0;
    ASSERT_EQ(std::sscanf(listing.c_str() + at, "%d %x %lx", &page, &byte, &cp), 3);
    at = end + 1;
    const guide::CodePage* p = guide::CodePage::find(page);
    ASSERT_NE(p, nullptr) << page;
    ++bytes_seen[page];
    const auto b = static_cast<unsigned char>(byte);
    if (b >= 0x80 && b < 0xFF) {
      EXPECT_EQ(p->glyph(b), utf8(cp)) << page << " " << byte;
    } else if (b == 0xFF) {
      EXPECT_EQ(cp, 0xA0u) << page;
      EXPECT_EQ(p->glyph(b), "\u00A0") << page;
    } else {
      EXPECT_EQ(p->glyph(b), guide::CodePage::cp437().glyph(b)) << page << " " << byte;
      if (b >= 0x20 && b < 0x7F) {
        EXPECT_EQ(p->glyph(b), utf8(cp)) << page << " " << byte;
      }
    }
  }
  // Every known code page, every byte.
  EXPECT_EQ(bytes_seen.size(), guide::CodePage::known().size());
  for (const int n : guide::CodePage::known()) {
    EXPECT_EQ(bytes_seen[n], 256) << n;
  }
}

// The tables in the tree are what the generator makes from the codecs today.
TEST(CodePage, GeneratedTablesAreUpToDate) {
  REQUIRE_PYTHON();
  std::string generated;
  ASSERT_TRUE(run_output(std::string(BREVIX_PYTHON) + " " + kGenerator.string(), generated));
  EXPECT_EQ(generated, testing::read_file(fs::path(BREVIX_SOURCE_DIR) / "src" / "guide" /
                                          "code_page_tables.cpp"))
      << "run tools/gen_code_pages.py --output src/guide/code_page_tables.cpp";
}

TEST(CodePage, FoundByNumber) {
  EXPECT_EQ(guide::CodePage::known_list(),
            "437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869");
  for (const int n : guide::CodePage::known()) {
    ASSERT_NE(guide::CodePage::find(n), nullptr);
    EXPECT_EQ(guide::CodePage::find(n)->number(), n);
  }
  for (const int n : {0, 1, 436, 1251, 65001, -866}) {
    EXPECT_EQ(guide::CodePage::find(n), nullptr) << n;
  }
  EXPECT_EQ(&guide::CodePage::cp437(), guide::CodePage::find(437));
  // A few that people know by sight: Cyrillic, Greek, Hebrew, Central European.
  EXPECT_EQ(guide::CodePage::find(866)->glyph(0x80), "\u0410");
  EXPECT_EQ(guide::CodePage::find(737)->glyph(0x80), "\u0391");
  EXPECT_EQ(guide::CodePage::find(862)->glyph(0x80), "\u05D0");
  EXPECT_EQ(guide::CodePage::find(852)->glyph(0xA5), "\u0105");
  // Undefined in the code page: the replacement character.
  EXPECT_EQ(guide::CodePage::find(869)->glyph(0x80), "\uFFFD");
  EXPECT_EQ(guide::CodePage::find(857)->glyph(0xD5), "\uFFFD");
  std::string s;
  guide::CodePage::find(866)->append_utf8(s, "\x8F\xE0\xA8\xA2\xA5\xE2 \x01");
  EXPECT_EQ(s, "\u041F\u0440\u0438\u0432\u0435\u0442 \u263A");
}

// The word tables: a letter or digit lowercased in every code page, nothing for what lies
// between words (spaces, signs, lines, the screen's symbols).
TEST(CodePage, WordGlyphs) {
  struct Row {
    int page;
    unsigned char byte;
    const char* word;
  };
  const Row rows[] = {
      {437, 'A', "a"},       {437, '7', "7"},        {437, ' ', ""},        {437, '-', ""},
      {437, 0x01, ""},       {437, 0x7F, ""},        {437, 0x90, "\u00E9"}, {437, 0xC4, ""},
      {437, 0xE4, "\u03C3"}, {437, 0xFD, "\u00B2"},  {437, 0xFF, ""},       {866, 0x80, "\u0430"},
      {866, 0xA0, "\u0430"}, {866, 0xF0, "\u0451"},  {737, 0x80, "\u03B1"}, {862, 0x80, "\u05D0"},
      {852, 0xA4, "\u0105"}, {857, 0x98, "i\u0307"}, {869, 0x80, ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(guide::CodePage::find(r.page)->word_glyph(r.byte), r.word)
        << r.page << " " << static_cast<int>(r.byte);
  }
}

}  // namespace
}  // namespace brevix
