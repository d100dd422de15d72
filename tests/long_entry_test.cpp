#include "convert/long_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/sections.h"
#include "test_support.h"

namespace brevix {
namespace {

// The file of an offset as the downward search finds it: from the last file down while the
// offset lies below the file's start.
int file_of_by_search(const std::vector<std::int64_t>& addr, std::int64_t offset) {
  int f = static_cast<int>(addr.size()) - 2;
  while (f >= 0 && offset < addr[static_cast<std::size_t>(f)]) {
    --f;
  }
  return f;
}

// The lookup gives the downward search's answer for every offset, also for tables that do not
// ascend (a cut-off database whose targets lie beyond its end can leave one so).
TEST(FileLookup, AgreesWithTheDownwardSearch) {
  std::uint64_t seed = 7;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(seed >> 33);
  };
  std::vector<std::vector<std::int64_t>> tables = {
      {900},                        // no file
      {378, 900},                   // one file
      {378, 500, 700, 900},         // ascending
      {378, 500, 500, 700, 900},    // an empty range
      {378, 7000, 500, 9000, 900},  // not ascending
      {-5, 10, -20, 30, 0},         // negative starts
  };
  for (int k = 0; k < 200; ++k) {
    std::vector<std::int64_t> t(1 + next() % 12);
    for (auto& a : t) {
      a = static_cast<std::int64_t>(next() % 2000) - 200;
    }
    tables.push_back(t);
  }
  for (const auto& addr : tables) {
    FileLookup lookup(addr);
    for (std::int64_t offset = -300; offset <= 2100; ++offset) {
      ASSERT_EQ(lookup.file_of(offset), file_of_by_search(addr, offset))
          << "offset " << offset << " in a table of " << addr.size() - 1 << " files";
    }
  }
}

// Long texts as the guide compiler lays them down, and the source lines they must give: a line
// end ends a line (an empty one gets a space), 0xFF n gives n spaces. Space runs of every length
// class (none, short, beyond one 16-byte pattern, 255), length bytes that look like a line end or
// a space run when stored, and stored bytes that look like neither, at every place of a block;
// read through buffers of many sizes, so that texts, blocks and buffer ends meet everywhere.
TEST(LongEntryWriter, TextGivesItsLinesAcrossBlocksAndBuffers) {
  std::uint64_t seed = 2024;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(seed >> 33);
  };
  const int lengths[] = {0, 1, 2, 15, 16, 17, 31, 32, 33, 200, 255, 0x1A, 0xE5};
  std::vector<std::string> texts;
  std::string expected;
  for (int t = 0; t < 60; ++t) {
    std::string text;
    bool empty = true;
    const int tokens = static_cast<int>(next() % 400);
    for (int k = 0; k <= tokens; ++k) {
      const std::uint32_t r = next() % 16;
      if (k == tokens || r == 0) {
        text += '\0';
        expected += empty ? " \r\n" : "\r\n";
        empty = true;
      } else if (r == 1) {
        const int n = lengths[next() % std::size(lengths)];
        text += '\xFF';
        text += static_cast<char>(n);
        expected += std::string(static_cast<std::size_t>(n), ' ');
        empty = false;
      } else {
        // Plain characters, now and then the ones stored like the key or its complement.
        const char c = r == 2 ? '\x1A' : r == 3 ? '\xE5' : static_cast<char>('a' + next() % 26);
        text += c;
        expected += c;
        empty = false;
      }
    }
    texts.push_back(text);
  }
  const build::Bytes db = build::build_guide([&](build::GuideBuilder& g) {
    g.header("Texts");
    for (const auto& text : texts) {
      g.long_entry(text);
    }
  });
  testing::TempDir dir;
  testing::write_file(dir.path() / "t.ng", testing::as_string(db));
  for (std::size_t buffer : {1, 2, 3, 5, 16, 63, 64, 65, 97, 1000, 4099, 1 << 20}) {
    auto reader = Reader::open_file((dir.path() / "t.ng").string(), buffer);
    ASSERT_TRUE(reader);
    RunState st{std::move(*reader), "T"};
    st.addr = {kHeaderBytes, static_cast<std::int64_t>(db.size())};
    FileLookup files(st.addr);
    FileNames names("T", 1);
    testing::Captured console;
    Console con{console.file()};
    OutFile out = OutFile::memory();
    SkipSink skip;
    read_header(st.in, skip);
    int type = st.in.get_cvt();
    int entries = 0;
    while (type == kLongEntry && !st.in.eof()) {
      type = write_long_entry(st, files, names, 1, out, con);
      ++entries;
    }
    EXPECT_EQ(entries, static_cast<int>(texts.size())) << buffer;
    ASSERT_EQ(out.contents(), expected) << buffer;
    EXPECT_EQ(console.text(), "");
  }
}

}  // namespace
}  // namespace brevix
