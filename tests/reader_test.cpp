#include "input/reader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "input/sections.h"
#include "test_support.h"

namespace brevix {
namespace {

using testing::Bytes;

// One operation on a reader over stored bytes, with what it must yield and where it leaves i.
struct ReadCase {
  const char* name;
  Bytes stored;
  enum Op { cvt, two, four } op;
  long value;
  std::int64_t i_after;
};

TEST(Reader, DecodesBytesAndNumbers) {
  const ReadCase cases[] = {
      {"0x1A is 0", {0x1A}, ReadCase::cvt, 0, 1},
      {"0x1B is 1", {0x1B}, ReadCase::cvt, 1, 1},
      {"0x18 is 2", {0x18}, ReadCase::cvt, 2, 1},
      {"0xE5 is 0xFF", {0xE5}, ReadCase::cvt, 0xFF, 1},
      {"0x00 is 0x1A", {0x00}, ReadCase::cvt, 0x1A, 1},
      {"0xFF is 0xE5", {0xFF}, ReadCase::cvt, 0xE5, 1},
      {"no byte is 5", {}, ReadCase::cvt, 5, 1},
      {"2num low first", {0x1B, 0x1A}, ReadCase::two, 1, 2},
      {"2num high byte", {0x1A, 0x1B}, ReadCase::two, 256, 2},
      {"2num largest", {0xE5, 0xE5}, ReadCase::two, 65535, 2},
      {"2num second past end", {0x1B}, ReadCase::two, 1 + 1280, 2},
      {"2num wholly past end", {}, ReadCase::two, 1285, 2},
      {"4addr minus one", {0xE5, 0xE5, 0xE5, 0xE5}, ReadCase::four, -1, 4},
      {"4addr 256", {0x1A, 0x1B, 0x1A, 0x1A}, ReadCase::four, 256, 4},
      {"4addr past end", {}, ReadCase::four, 0x05050505, 4},
  };
  for (const auto& c : cases) {
    Reader r = Reader::from_memory(c.stored);
    long got = c.op == ReadCase::cvt ? r.get_cvt() : c.op == ReadCase::two ? r.get_2num()
                                                                            : r.get_4addr();
    EXPECT_EQ(got, c.value) << c.name;
    EXPECT_EQ(r.i, c.i_after) << c.name;
  }
}

TEST(Reader, SkipCountsEveryByteAndNothingForZeroOrLess) {
  Bytes stored(10, 0x1A);
  Reader r = Reader::from_memory(stored);
  r.get_n(0);
  r.get_n(-7);
  EXPECT_EQ(r.i, 0);
  EXPECT_FALSE(r.eof());
  r.get_n(4);
  EXPECT_EQ(r.i, 4);
  r.get_n(100);  // past the end: every byte still counts
  EXPECT_EQ(r.i, 104);
  EXPECT_TRUE(r.eof());
}

TEST(Reader, EndOfInputIsSetOnlyByAReadThatFindsNoByte) {
  const Bytes stored = {0x1B, 0x18, 0x1A};
  Reader r = Reader::from_memory(stored);
  r.get_n(2);
  EXPECT_EQ(r.get_cvt(), 0);  // the last byte
  EXPECT_EQ(r.i, 3);          // i stands at length - 1 + 1 counting from i = 0 before byte 0
  EXPECT_FALSE(r.eof());
  EXPECT_EQ(r.get_cvt(), kEndOfInput);
  EXPECT_TRUE(r.eof());
  EXPECT_EQ(r.get_cvt(), kEndOfInput);
  EXPECT_EQ(r.i, 5);
  r.rewind();
  EXPECT_FALSE(r.eof());
  EXPECT_EQ(r.get_cvt(), 1);
}

TEST(Reader, AfterTheHeaderIStandsAtTheSectionOffset) {
  Bytes stored(kHeaderBytes, 'x');
  stored.push_back(0x18);  // a menu type at offset 378
  stored.push_back(0x1B);
  Reader r = Reader::from_memory(stored);
  r.get_n(5);
  r.rewind();
  SectionSink skip;
  read_header(r, skip);
  EXPECT_EQ(r.i, 377);
  EXPECT_EQ(r.get_cvt(), kMenu);
  EXPECT_EQ(r.i, 378);
  // Database of length L: i at L - 1 after the last byte, the next read makes it L.
  EXPECT_EQ(r.get_cvt(), 1);
  EXPECT_EQ(r.i, 379);
  EXPECT_FALSE(r.eof());
  EXPECT_EQ(r.get_cvt(), kEndOfInput);
  EXPECT_EQ(r.i, static_cast<std::int64_t>(stored.size()));
}

// A file larger than the reader's buffer reads exactly like the same bytes in memory, across
// buffer boundaries and after a rewind.
TEST(Reader, FileReadsLikeMemoryAcrossBufferBoundaries) {
  Bytes stored(3 * (1 << 20) + 12345);
  for (std::size_t k = 0; k < stored.size(); ++k) {
    stored[k] = static_cast<std::uint8_t>(k * 7 + k / 251);
  }
  testing::TempDir dir;
  testing::write_file(dir.path() / "big.ng", testing::as_string(stored));
  auto file = Reader::open_file((dir.path() / "big.ng").string());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->length(), static_cast<std::int64_t>(stored.size()));
  for (int round = 0; round < 2; ++round) {
    Reader mem = Reader::from_memory(stored);
    file->rewind();
    file->i = mem.i = 0;
    long step = 1;
    while (!mem.eof()) {
      ASSERT_EQ(file->get_cvt(), mem.get_cvt()) << mem.i;
      file->get_n(step % 5000);
      mem.get_n(step % 5000);
      step = (step * 3 + 1) % 100003;
    }
    EXPECT_TRUE(file->eof());
    EXPECT_EQ(file->i, mem.i);
  }
}

TEST(Reader, RefusesWhatIsNoRegularFile) {
  testing::TempDir dir;
  EXPECT_FALSE(Reader::open_file((dir.path() / "missing.ng").string()));
  std::filesystem::create_directory(dir.path() / "dir.ng");
  EXPECT_FALSE(Reader::open_file((dir.path() / "dir.ng").string()));
}

}  // namespace
}  // namespace brevix
