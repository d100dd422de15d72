#include <gtest/gtest.h>

#include "convert/boundary_scan.h"
#include "test_support.h"

namespace brevix {
namespace {

using build::GuideBuilder;
using build::Line;
using build::SeeAlso;
using namespace std::string_literals;
using testing::fill_until;
using testing::run_front;

const char* const kScanLines = "    ... searching for additional files\n";

// Two menu items at 1000 and 5000 in a database of 9000 bytes. File 1 holds a short entry
// whose lines point to no target, into the range and beyond it (7000), then the middle line's
// long entry.
TEST(BoundaryScan, WorkedExampleFindsTheAdditionalFile) {
  auto db = build::build_guide([](GuideBuilder& g) {
    g.header();
    // A menu of 2 items takes 22 + 12 x 3 bytes, its title and NUL, 2 prompts, 1 more byte.
    const int title_len = 1000 - 378 - (22 + 12 * 3) - 1 - 2 * 2 - 1;
    g.menu(std::string(static_cast<std::size_t>(title_len), 'M'), {{"A", 1000}, {"B", 5000}});
    g.short_entry({{"none", -1}, {"here", g.at("long")}, {"beyond", 7000}});
    g.label("long");
    fill_until(g, 5000);
    fill_until(g, 7000);
    fill_until(g, 9000);
  });
  ASSERT_EQ(db.size(), 9000u);
  auto r = run_front(db, false);
  EXPECT_EQ(r.error, Error::none) << r.console;
  EXPECT_EQ(r.addr, (std::vector<std::int64_t>{1000, 5000, 7000, 9000}));
  EXPECT_EQ(r.menu_file_count, 2);
  EXPECT_EQ(r.console,
            "    detected   2 original source files\n"s + kScanLines + "    ... detected file 3\n");
}

// Smallest databases that raise each error, with the report as printed. A menu "M" of one item
// "A" ends at 429, of two items at 443; a long entry takes 26 bytes and its text.
TEST(BoundaryScan, Errors) {
  struct Case {
    const char* name;
    std::function<void(GuideBuilder&)> make;
    Error error;
    std::string report;
  };
  const Case cases[] = {
      {"header: one byte behind the header",
       [](GuideBuilder& g) {
         g.header();
         g.raw("\x07");
       },
       Error::header_length,
       "\n\nERROR 1 !  Header is 1 bytes too short\n\n    Byte number = 378\n    EOF = 379\n\n"},
      {"header: the item points before the first section",
       [](GuideBuilder& g) {
         g.header();
         g.menu("M", {{"A", 400}});
         g.long_entry("x\0"s);
       },
       Error::header_length,
       "\n\nERROR 1 !  Header is 29 bytes too long\n\n    Byte number = 429\n    EOF = 457\n\n"
       "    addr[0] = 400\n"},
      {"a short entry followed by a menu",
       [](GuideBuilder& g) {
         g.header();
         g.menu("M", {{"A", g.at("s")}});
         g.label("s");
         g.short_entry({{"x", -1}});
         g.raw("\x02");
       },
       Error::not_followed,
       "\n\nERROR 2 !  Section # 0 is not followed by # 1 ( 2 )\n\n    Byte number = 463\n"
       "    EOF = 464\n\n    addr[0] = 429\n"},
      {"a section of unknown type",
       [](GuideBuilder& g) {
         g.header();
         g.menu("M", {{"A", g.at("s")}});
         g.label("s");
         g.raw("\x07\x00"s);
       },
       Error::unknown_section,
       "\n\nERROR 3 !  Cannot recognize section # 7\n\n    Byte number = 429\n    EOF = 431\n\n"
       "    addr[0] = 429\n"},
      {"a long entry that runs into the next file",
       [](GuideBuilder& g) {
         g.header();
         g.menu("M", {{"A", g.at("a")}, {"B", g.at("a") + 10}});
         g.label("a");
         g.long_entry("0123456789\0"s);
       },
       Error::section_too_long,
       "\n\nERROR 4 !  Section is 27 bytes too long\n\n    Byte number = 480\n    EOF = 480\n\n"
       "    addr[0] = 443\n    addr[1] = 453\n"},
      {"a short entry's line waits for a long entry of the next file",
       [](GuideBuilder& g) {
         g.header();
         g.menu("M", {{"A", g.at("a")}, {"B", g.at("b")}});
         g.label("a");
         g.short_entry({{"x", g.at("a")}});
         g.label("b");
         g.long_entry("y\0"s);
       },
       Error::lines_waiting,
       "\n\nERROR 6 !  Did not reach EOF on 'temp' file\n\n    Byte number = 477\n"
       "    EOF = 505\n\n    addr[0] = 443\n    addr[1] = 477\n"},
  };
  for (const auto& c : cases) {
    auto r = run_front(build::build_guide(c.make), false);
    EXPECT_EQ(r.error, c.error) << c.name;
    const auto at = r.console.find("\n\nERROR");
    ASSERT_NE(at, std::string::npos) << c.name;
    EXPECT_EQ(r.console.substr(at), c.report) << c.name;
  }
}

// Decisions that the scan takes where the database leaves them open; each has a run that
// goes wrong without it.
TEST(BoundaryScan, LineWithoutItsOwnLineItemHasNoTarget) {
  // The first short entry's second line points beyond the range; the second short entry has one
  // line item but two lines. Its second line must not take the first entry's stale target.
  auto db = build::build_guide([](GuideBuilder& g) {
    g.header();
    g.menu("M", {{"A", g.at("a")}, {"B", g.at("b")}});
    g.label("a");
    g.short_entry({{"one", g.at("l1")}, {"two", g.at("b")}});
    g.label("l1");
    g.long_entry("first\0"s);
    g.short_entry({{"three", g.at("l2")}, {"four", 0}}, {.line_count = 1});
    g.label("l2");
    g.long_entry("second\0"s);
    g.label("b");
    g.long_entry("b\0"s);
  });
  auto r = run_front(db, false);
  EXPECT_EQ(r.error, Error::none) << r.console;
  // "two" starts an additional file at b, the start of file 2: an empty range.
  EXPECT_EQ(r.addr.size(), 4u);
}

TEST(BoundaryScan, LineCountZeroGivesOneLineWithoutTarget) {
  auto db = build::build_guide([](GuideBuilder& g) {
    g.header();
    g.menu("M", {{"A", g.at("a")}});
    g.label("a");
    g.short_entry({{"alone", 0}}, {.line_count = 0});
    g.long_entry("stepped over\0"s);
  });
  auto r = run_front(db, false);
  EXPECT_EQ(r.error, Error::none) << r.console;
}

TEST(BoundaryScan, LongEntryAfterAllLinesAreMatchedIsSteppedOver) {
  auto db = build::build_guide([](GuideBuilder& g) {
    g.header();
    g.menu("M", {{"A", g.at("a")}});
    g.label("a");
    g.short_entry({{"one", g.at("l1")}});
    g.label("l1");
    g.long_entry("first\0"s);
    g.long_entry("a long entry of no line\0"s);
    g.long_entry("and another\0"s);
  });
  auto r = run_front(db, false);
  EXPECT_EQ(r.error, Error::none) << r.console;
}

TEST(BoundaryScan, LineDueAtTheEndOfTheDatabaseIsError6) {
  auto db = build::build_guide([](GuideBuilder& g) {
    g.header();
    g.menu("M", {{"A", g.at("a")}});
    g.label("a");
    g.short_entry({{"none", -1}, {"here", g.at("a")}});
  });
  auto r = run_front(db, false);
  EXPECT_EQ(r.error, Error::lines_waiting) << r.console;
  // With no line waiting for a long entry, the same ending is sound.
  db = build::build_guide([](GuideBuilder& g) {
    g.header();
    g.menu("M", {{"A", g.at("a")}});
    g.label("a");
    g.short_entry({{"none", -1}, {"also none", -5}});
  });
  EXPECT_EQ(run_front(db, false).error, Error::none);
}

TEST(BoundaryScan, LastFileCutOffInsideASectionIsError4) {
  auto whole = build::build_guide([](GuideBuilder& g) {
    g.header();
    g.menu("M", {{"A", g.at("a")}});
    g.label("a");
    g.long_entry("0123456789\0"s);
  });
  auto cut = whole;
  cut.resize(cut.size() - 4);
  auto r = run_front(cut, false);
  EXPECT_EQ(r.error, Error::section_too_long) << r.console;
  EXPECT_NE(r.console.find("Section is 4 bytes too long"), std::string::npos) << r.console;
  EXPECT_EQ(run_front(whole, false).error, Error::none);
}

// Trailing bytes behind the last section are further sections of the last file.
TEST(BoundaryScan, TrailingBytesAreReadAsSections) {
  auto db = build::build_guide([](GuideBuilder& g) {
    g.header();
    g.menu("M", {{"A", g.at("a")}});
    g.label("a");
    g.long_entry("x\0"s);
    g.raw("\x09");
  });
  EXPECT_EQ(run_front(db, false).error, Error::unknown_section);
}

// See-also blocks whose titles field is empty or negative: no title byte is read, so the next
// section is found where it lies.
TEST(BoundaryScan, SeeAlsoWithoutRoomForTitlesReadsNoTitleByte) {
  for (int room : {0, -1, -6}) {
    auto db = build::build_guide([room](GuideBuilder& g) {
      g.header();
      g.menu("M", {{"A", g.at("a")}});
      g.label("a");
      // count 1, one target, no titles, the trailing byte: S - T - 4c - 3 = room.
      g.long_entry("text\0"s, std::nullopt, {.size = 5 + 7 + room, .text_len = 5});
      g.raw("\x01\x00"s + testing::le32(g.at("a")) + "\x00"s);
      g.long_entry("next\0"s);
    });
    auto r = run_front(db, false);
    EXPECT_EQ(r.error, Error::none) << room << r.console;
  }
}

// Two lines pointing at the same offset beyond the range make two additional files, the first
// with an empty range; additional files are numbered by the new file count.
TEST(BoundaryScan, AdditionalFilesInOrderOfDiscovery) {
  auto db = build::build_guide([](GuideBuilder& g) {
    g.header();
    g.menu("M", {{"A", g.at("a")}, {"B", g.at("b")}});
    g.label("a");
    g.short_entry({{"x", g.at("c")}, {"y", g.at("c")}, {"z", g.at("d")}});
    g.long_entry("not due\0"s);  // a long entry of no line, as the entry needs a follower
    g.label("b");
    g.long_entry("b\0"s);
    g.label("c");
    g.long_entry("c\0"s);
    g.label("d");
    g.long_entry("d\0"s);
  });
  auto r = run_front(db, false);
  EXPECT_EQ(r.error, Error::none) << r.console;
  EXPECT_EQ(r.console, "    detected   2 original source files\n"s + kScanLines +
                           "    ... detected file 3\n    ... detected file 4\n"
                           "    ... detected file 5\n");
  ASSERT_EQ(r.addr.size(), 6u);
  EXPECT_EQ(r.addr[2], r.addr[3]);
  EXPECT_LT(r.addr[3], r.addr[4]);
}

// A database whose menus name no file passes only when it ends right behind its header.
TEST(BoundaryScan, NoMenuItems) {
  GuideBuilder g;
  g.header();
  auto r = run_front(g.bytes(), false);
  EXPECT_EQ(r.error, Error::none);
  EXPECT_EQ(r.addr, (std::vector<std::int64_t>{378}));
  g.raw("\x01");
  EXPECT_EQ(run_front(g.bytes(), false).error, Error::header_length);
}

// Counts that claim far more than is there are read without overflow (this test also runs
// under AddressSanitizer).
TEST(BoundaryScan, HugeCountsReadWithoutOverflow) {
  // A short entry claiming 65535 line items, cut off behind its head. The end-of-input values
  // read as targets lead far beyond the end, so the database ends too soon for that file.
  GuideBuilder g;
  g.header();
  g.menu("M", {{"A", 429}});
  g.raw("\x00\x00\xff\xff\xff\xff"s);
  auto r = run_front(g.bytes(), false);
  EXPECT_EQ(r.error, Error::ends_too_soon) << r.console.substr(0, 300);
  // A menu claiming 65535 items in a database of a few bytes.
  GuideBuilder m;
  m.header();
  m.menu("M", {}, 65535);
  r = run_front(m.bytes(), false);
  EXPECT_EQ(r.error, Error::header_length);
  EXPECT_EQ(r.addr.size(), 65535u);  // 65534 targets and the length
  // A short entry of more than 500 lines, each leading beyond the range.
  auto many = build::build_guide([](GuideBuilder& b) {
    b.header();
    b.menu("M", {{"A", b.at("a")}, {"B", b.at("b")}});
    b.label("a");
    std::vector<Line> lines;
    for (int k = 0; k < 700; ++k) {
      lines.push_back({"l", b.at("b")});
    }
    b.short_entry(lines);
    b.long_entry("x\0"s);
    b.label("b");
    b.long_entry("y\0"s);
  });
  r = run_front(many, false);
  EXPECT_EQ(r.error, Error::none);
  EXPECT_EQ(r.addr.size(), 703u);
}

}  // namespace
}  // namespace brevix
