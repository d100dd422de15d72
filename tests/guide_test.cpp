#include "guide/guide.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "sample_guide.h"
#include "test_support.h"

namespace brevix {
namespace {

using build::GuideBuilder;
using build::SeeAlso;
using guide::Fault;
using guide::Guide;
using namespace std::string_literals;

// A guide whose sections sit at known labels: a short entry of three lines (no target, its long
// entry, a second file), the long entry with a see-also block, the second file's long entry
// without one, and a last long entry that a see-also list names with a negative target.
void make_small(GuideBuilder& g) {
  g.header("Small \x01guide", {"first credit", "", "third"});
  g.menu("Main", {{"Open", g.at("short")}});
  g.menu("More", {{"Other", g.at("second")}, {"Nowhere", -1}});
  g.label("short");
  g.short_entry(
      {{"no target\xFF\x03x", -1}, {"to long", g.at("long")}, {"to second", g.at("second")}});
  g.label("long");
  g.long_entry("first\0\0\xFF\x02indented\0"s,
               std::vector<SeeAlso>{{"Back", g.at("short")}, {"Gone", -1}});
  g.label("second");
  g.long_entry("second file\0tail"s);
  g.label("end");
}

TEST(Guide, HeaderAndMenus) {
  const auto db = build::build_guide(make_small);
  Guide gd = Guide::from_memory(db.data(), db.size());
  EXPECT_EQ(gd.title(), "Small \x01guide");
  EXPECT_EQ(gd.credits()[0], "first credit");
  EXPECT_EQ(gd.credits()[1], "");
  EXPECT_EQ(gd.credits()[2], "third");
  ASSERT_EQ(gd.menus().size(), 2u);
  EXPECT_EQ(gd.menus()[0].title, "Main");
  ASSERT_EQ(gd.menus()[1].items.size(), 2u);
  EXPECT_EQ(gd.menus()[1].items[0].prompt, "Other");
  EXPECT_EQ(gd.menus()[1].items[1].prompt, "Nowhere");
  EXPECT_EQ(gd.menus()[1].items[1].target, -1);
  EXPECT_EQ(gd.length(), static_cast<std::int64_t>(db.size()));
}

// Sections at offsets, offsets that hold none, and a section cut off by the end of the database.
TEST(Guide, ReadsEachOffsetOnItsOwn) {
  GuideBuilder labels;
  const auto db = build::build_guide([&](GuideBuilder& g) {
    make_small(g);
    labels = g;
  });
  const std::int32_t short_at = labels.at("short");
  const std::int32_t long_at = labels.at("long");
  const std::int32_t second_at = labels.at("second");
  const std::int32_t end = static_cast<std::int32_t>(db.size());
  // The same database cut inside the last long entry.
  const build::Bytes cut(db.begin(), db.end() - 3);

  struct Case {
    const char* name;
    const build::Bytes* bytes;
    std::int64_t offset;
    Fault fault;
    std::int64_t end;  // where the next section begins
  };
  const Case cases[] = {
      {"short entry", &db, short_at, Fault::none, long_at},
      {"long entry", &db, long_at, Fault::none, second_at},
      {"last section", &db, second_at, Fault::none, end},
      {"inside a text", &db, long_at + 30, Fault::not_a_section, 0},
      {"a menu", &db, 378, Fault::menu, 0},
      {"in the header", &db, 10, Fault::outside, 0},
      {"negative", &db, -1, Fault::outside, 0},
      {"at the end", &db, end, Fault::outside, 0},
      {"beyond the end", &db, end + 1000, Fault::outside, 0},
      {"cut off", &cut, second_at, Fault::cut_off, 0},
      {"before the cut", &cut, long_at, Fault::none, second_at},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Guide gd = Guide::from_memory(c.bytes->data(), c.bytes->size());
    // Read something else first: every reading starts from its own offset.
    gd.read_at(second_at);
    const auto r = gd.read_at(c.offset);
    EXPECT_EQ(r.fault, c.fault) << guide::describe(r.fault);
    if (c.fault == Fault::none) {
      EXPECT_EQ(r.section.offset, c.offset);
      EXPECT_EQ(r.section.end, c.end);
    }
  }
}

TEST(Guide, EntriesAsValues) {
  GuideBuilder labels;
  const auto db = build::build_guide([&](GuideBuilder& g) {
    make_small(g);
    labels = g;
  });
  Guide gd = Guide::from_memory(db.data(), db.size());

  const auto s = gd.read_at(labels.at("short"));
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.section.is_short());
  const auto& lines = s.section.short_entry().lines;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "no target   x");
  EXPECT_FALSE(lines[0].target.has_value());
  EXPECT_EQ(lines[1].text, "to long");
  EXPECT_EQ(lines[1].target, labels.at("long"));
  EXPECT_EQ(lines[2].target, labels.at("second"));

  const auto l = gd.read_at(labels.at("long"));
  ASSERT_TRUE(l.ok());
  ASSERT_FALSE(l.section.is_short());
  const auto& e = l.section.long_entry();
  EXPECT_EQ(e.lines, (std::vector<std::string>{"first", "", "  indented"}));
  ASSERT_TRUE(e.has_seealso);
  ASSERT_EQ(e.seealso.size(), 2u);
  EXPECT_EQ(e.seealso[0].title, "Back");
  EXPECT_EQ(e.seealso[0].target, labels.at("short"));
  EXPECT_EQ(e.seealso[1].title, "Gone");
  EXPECT_FALSE(e.seealso[1].target.has_value());

  const auto last = gd.read_at(labels.at("second"));
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last.section.long_entry().lines, (std::vector<std::string>{"second file", "tail"}));
  EXPECT_FALSE(last.section.long_entry().has_seealso);
}

// The sections in file order and the file table agree with the conversion's, from a file and
// from memory alike.
TEST(Guide, SectionsInFileOrderAndTheFileTable) {
  const auto db = build::sample_guide();
  testing::TempDir dir;
  testing::write_file(dir.path() / "DEMO.ng", testing::as_string(db));
  auto from_file = Guide::open((dir.path() / "DEMO.ng").string());
  ASSERT_TRUE(from_file.has_value());
  Guide in_memory = Guide::from_memory(db.data(), db.size());
  for (Guide* gd : {&*from_file, &in_memory}) {
    std::vector<std::int64_t> starts;
    for (std::int64_t at = gd->first_entry(); at < gd->length();) {
      const auto r = gd->read_at(at);
      ASSERT_TRUE(r.ok()) << at;
      starts.push_back(at);
      at = r.section.end;
    }
    EXPECT_EQ(starts.size(), 8u);
    const auto table = gd->file_table();
    EXPECT_EQ(table.scan_error, 0);
    EXPECT_EQ(table.menu_file_count, 3);
    const auto front = testing::run_front(db, false);
    EXPECT_EQ(table.addr, front.addr);
    EXPECT_EQ(table.file_of(starts[1]), 0);
    EXPECT_EQ(table.file_of(starts.back()), table.file_count() - 1);
    EXPECT_EQ(table.file_of(100), -1);
  }
  EXPECT_FALSE(Guide::open((dir.path() / "missing.ng").string()).has_value());
}

// A scan that stops keeps the table as far as it got and says why.
TEST(Guide, FileTableOfABrokenGuide) {
  const auto db = build::build_guide([](GuideBuilder& g) {
    g.header();
    g.menu("M", {{"A", g.at("a")}, {"B", g.at("b")}});
    g.label("a");
    g.short_entry({{"x", -1}});
    g.short_entry({{"y", -1}});  // a short entry after a short entry: error 2
    g.label("b");
    g.long_entry("b\0"s);
  });
  Guide gd = Guide::from_memory(db.data(), db.size());
  const auto t = gd.file_table();
  EXPECT_EQ(t.scan_error, 2);
  EXPECT_EQ(t.file_count(), 2);
  EXPECT_EQ(t.menu_file_count, 2);
  EXPECT_GT(t.error_byte, t.addr[0]);
}

// The skim and the visitor agree with the full reading on every section of two guides, also
// on a cut one: the same faults, ends, targets, lines and see-also titles.
TEST(Guide, SkimAndVisitorAgreeWithTheReading) {
  struct Lines {
    std::vector<std::string> lines;
    bool open = false;
    void text(std::string_view s) { line().append(s); }
    void spaces(int n) { line().append(static_cast<std::size_t>(n), ' '); }
    void line_end() {
      line();
      open = false;
    }
    std::string& line() {
      if (!open) {
        lines.emplace_back();
        open = true;
      }
      return lines.back();
    }
  };
  for (auto make : {build::make_sample, build::make_lines_guide}) {
    const auto whole = build::build_guide(make);
    for (const build::Bytes& db : {whole, build::Bytes(whole.begin(), whole.end() - 5)}) {
      Guide gd = Guide::from_memory(db.data(), db.size());
      for (std::int64_t at = 0; at <= static_cast<std::int64_t>(db.size()); ++at) {
        SCOPED_TRACE(at);
        const auto r = gd.read_at(at);
        const auto k = gd.skim_at(at);
        ASSERT_EQ(k.fault, r.fault);
        if (!r.ok()) {
          continue;
        }
        EXPECT_EQ(k.end, r.section.end);
        EXPECT_EQ(k.is_short, r.section.is_short());
        EXPECT_EQ(gd.is_long_at(at), !r.section.is_short());
        if (r.section.is_short()) {
          const auto& lines = r.section.short_entry().lines;
          ASSERT_LE(k.targets.size(), lines.size());
          for (std::size_t m = 0; m < k.targets.size(); ++m) {
            EXPECT_EQ(lines[m].target.value_or(-1), k.targets[m] < 0 ? -1 : k.targets[m]);
          }
          continue;
        }
        Lines v;
        guide::LongEntry seealso;
        EXPECT_EQ(gd.visit_long_at(at, v, seealso), Fault::none);
        EXPECT_EQ(v.lines, r.section.long_entry().lines);
        EXPECT_EQ(seealso.has_seealso, r.section.long_entry().has_seealso);
        ASSERT_EQ(seealso.seealso.size(), r.section.long_entry().seealso.size());
        for (std::size_t t = 0; t < seealso.seealso.size(); ++t) {
          EXPECT_EQ(seealso.seealso[t].title, r.section.long_entry().seealso[t].title);
          EXPECT_EQ(seealso.seealso[t].target, r.section.long_entry().seealso[t].target);
        }
      }
    }
  }
}

}  // namespace
}  // namespace brevix
