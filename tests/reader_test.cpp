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
    long got = c.op == ReadCase::cvt   ? r.get_cvt()
               : c.op == ReadCase::two ? r.get_2num()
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
  EXPECT_EQ(r.i, 3);          // i began at 0 before the first byte: it counts the three bytes read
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

namespace brevix {
namespace {

// A sink that takes everything and folds it into a hash, to compare readings.
struct TakeAll : SectionSink {
  std::uint64_t hash = 0;
  void mix(std::uint64_t v) { hash = hash * 1000003 + v; }
  void chars(std::span<const std::uint8_t> coded) {
    for (std::uint8_t c : coded) {
      mix(c ^ kCodeKey);
    }
  }
  void long_byte(int c) { mix(static_cast<std::uint64_t>(c)); }
  const std::uint8_t* long_plain(const std::uint8_t* p, const std::uint8_t* last) {
    const std::uint8_t* end = p + plain_prefix(p, static_cast<std::size_t>(last - p));
    chars({p, end});
    return end;
  }
  void long_run(int n) { mix(1000 + static_cast<std::uint64_t>(n)); }
  void long_line_end() { mix(2000); }
  void title_char(int c) { mix(static_cast<std::uint64_t>(c)); }
  void title_next() { mix(3000); }
  void seealso_target(std::int32_t t) { mix(static_cast<std::uint32_t>(t)); }
  void short_line(long m) { mix(4000 + static_cast<std::uint64_t>(m)); }
  void short_byte(int c) { mix(static_cast<std::uint64_t>(c)); }
  void short_chars(std::span<const std::uint8_t> c) { chars(c); }
  void short_run(int n) { mix(5000 + static_cast<std::uint64_t>(n)); }
  void item_target(std::int32_t t) { mix(static_cast<std::uint32_t>(t)); }
  void prompt_byte(int c) { mix(static_cast<std::uint64_t>(c)); }
};

// Stepping over a section and taking all of it consume the same bytes: the same position, the
// same end-of-input indication, the same next type byte. Random sections, coded bytes biased
// towards line ends and space runs, cut anywhere.
TEST(SectionReading, SkippingAndTakingConsumeTheSameBytes) {
  std::uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(seed >> 33);
  };
  for (int round = 0; round < 3000; ++round) {
    Bytes stored(static_cast<std::size_t>(next() % 600));
    for (auto& b : stored) {
      const std::uint32_t r = next() % 10;
      b = static_cast<std::uint8_t>(r == 0 ? 0x1A : r == 1 ? 0xE5 : next() & 0xFF);
    }
    if (stored.size() > 8) {  // plausible sizes now and then
      stored[1] = static_cast<std::uint8_t>((next() % 300) ^ kCodeKey);
      stored[2] = kCodeKey;
      stored[5] = static_cast<std::uint8_t>((next() % 200) ^ kCodeKey);
      stored[6] = kCodeKey;
    }
    Reader skip_in = Reader::from_memory(stored);
    Reader take_in = Reader::from_memory(stored);
    SkipSink skip;
    TakeAll take;
    const int skip_type = read_long(skip_in, skip);
    const int take_type = read_long(take_in, take);
    ASSERT_EQ(skip_type, take_type) << round;
    ASSERT_EQ(skip_in.i, take_in.i) << round;
    ASSERT_EQ(skip_in.eof(), take_in.eof()) << round;
  }
}

}  // namespace
}  // namespace brevix

#include "synthetic_guide.h"

namespace brevix {
namespace {

// Reads every section of a reader, in database order; the hash of all it took. With `skip`,
// long entries are stepped over, and only where reading ends goes into the hash.
std::uint64_t read_all(Reader& in, bool skip = false) {
  TakeAll sink;
  SkipSink skipper;
  std::vector<std::int32_t> line_addr;
  read_header(in, sink);
  int type = in.get_cvt();
  while (!in.eof()) {
    if (type == kMenu) {
      type = read_menu(in, sink);
    } else if (type == kShortEntry) {
      type = read_short(in, line_addr, sink);
    } else if (type == kLongEntry) {
      type = skip ? read_long(in, skipper) : read_long(in, sink);
    } else {
      break;
    }
    if (skip) {
      sink.mix(static_cast<std::uint64_t>(in.i));
    }
  }
  sink.mix(static_cast<std::uint64_t>(in.i));
  return sink.hash;
}

// A guide several times the size of the reader's buffer reads from its file exactly as from
// memory: text taken straight out of the buffer never crosses a buffer's end wrongly. Small
// buffers put buffer ends at every kind of place.
TEST(SectionReading, FileAndMemoryReadAGuideAlike) {
  struct Case {
    std::int64_t guide_bytes;
    std::size_t buffer_bytes;
  } cases[] = {{5 << 20, Reader::kBufferBytes},
               {300000, 1},
               {300000, 2},
               {300000, 3},
               {300000, 17},
               {300000, 4099}};
  for (const auto& c : cases) {
    const Bytes guide = build::synthetic_guide(c.guide_bytes, 7);
    testing::TempDir dir;
    testing::write_file(dir.path() / "syn.ng", testing::as_string(guide));
    auto file = Reader::open_file((dir.path() / "syn.ng").string(), c.buffer_bytes);
    ASSERT_TRUE(file);
    Reader mem = Reader::from_memory(guide);
    EXPECT_EQ(read_all(*file), read_all(mem)) << c.buffer_bytes;
    EXPECT_TRUE(file->eof());
    file->rewind();
    mem.rewind();
    EXPECT_EQ(read_all(*file, true), read_all(mem, true)) << c.buffer_bytes;
  }
}

// The same for random bytes, damaged sizes and cut-off texts included.
TEST(SectionReading, FileAndMemoryReadRandomBytesAlike) {
  std::uint64_t seed = 99;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(seed >> 33);
  };
  testing::TempDir dir;
  for (int round = 0; round < 300; ++round) {
    Bytes stored(kHeaderBytes + next() % 3000);
    for (std::size_t k = kHeaderBytes; k < stored.size(); ++k) {
      const std::uint32_t r = next() % 8;
      stored[k] = static_cast<std::uint8_t>(r == 0   ? 0x1A
                                            : r == 1 ? 0xE5
                                            : r == 2 ? 0x1B
                                                     : next() % 40);
    }
    testing::write_file(dir.path() / "r.ng", testing::as_string(stored));
    auto file = Reader::open_file((dir.path() / "r.ng").string(), 1 + next() % 20);
    ASSERT_TRUE(file);
    Reader mem = Reader::from_memory(stored);
    ASSERT_EQ(read_all(*file), read_all(mem)) << round;
    file->rewind();
    mem.rewind();
    ASSERT_EQ(read_all(*file, true), read_all(mem, true)) << round;
  }
}

// Seeking: the next read takes the byte at the offset and makes i equal to it, forwards and
// backwards, inside the buffer and outside it, and at or past the end, where it finds no byte.
TEST(Reader, SeekReadsTheByteAtTheOffset) {
  Bytes stored(100);
  for (std::size_t k = 0; k < stored.size(); ++k) {
    stored[k] = static_cast<std::uint8_t>(k ^ kCodeKey);
  }
  testing::TempDir dir;
  testing::write_file(dir.path() / "s.ng", testing::as_string(stored));
  const std::int64_t offsets[] = {50, 52, 49, 0, 99, 7, 100, 130, 8, 9, 3};
  for (std::size_t buffer : {std::size_t{1}, std::size_t{8}, std::size_t{1000}}) {
    auto file = Reader::open_file((dir.path() / "s.ng").string(), buffer);
    ASSERT_TRUE(file.has_value());
    Reader memory = Reader::from_memory(stored);
    for (Reader* r : {&*file, &memory}) {
      r->get_n(60);
      for (std::int64_t at : offsets) {
        SCOPED_TRACE(std::to_string(at) + " buffer " + std::to_string(buffer));
        r->seek(at);
        EXPECT_FALSE(r->eof());
        const int c = r->get_cvt();
        EXPECT_EQ(r->i, at);
        if (at < 100) {
          EXPECT_EQ(c, at);
          EXPECT_FALSE(r->eof());
          EXPECT_EQ(r->get_cvt(), at + 1 < 100 ? at + 1 : kEndOfInput);
        } else {
          EXPECT_EQ(c, kEndOfInput);
          EXPECT_TRUE(r->eof());
        }
      }
    }
  }
}

}  // namespace
}  // namespace brevix
