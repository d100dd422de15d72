// The search: every match that reading every section of a generated guide finds, in the same
// order, forward and backward and around the end, whatever the size of the pieces the database
// is scanned in. Built twice: with the SSE2 scan, and with the portable one.
#include <gtest/gtest.h>

#include <random>

#include "synthetic_guide.h"
#include "view/search.h"

namespace brevix {
namespace {

struct Found {
  std::int64_t offset;
  int line, col;
  bool operator==(const Found&) const = default;
};

std::vector<Found> every_match(guide::Guide& g, const view::SectionIndex& index,
                               const view::Needle& needle) {
  std::vector<Found> all;
  for (std::int32_t s : index.sections()) {
    const guide::ReadResult r = g.read_at(s);
    if (!r.ok()) {
      continue;
    }
    for (view::Spot at{s, 0, 0};;) {
      const auto m = view::find_in_section(r.section, needle, at, true);
      if (!m) {
        break;
      }
      all.push_back({m->at.offset, m->at.line, m->at.col});
      at = m->at;
      ++at.col;
    }
  }
  return all;
}

TEST(ViewSearch, FindsWhatReadingEverySectionFinds) {
  const build::Bytes db = build::synthetic_guide(300 << 10, 7);
  guide::Guide g = guide::Guide::from_memory(db.data(), db.size());
  const view::Source source = view::Source::memory(db.data(), db.size());
  const auto index = view::SectionIndex::build(source);
  ASSERT_FALSE(index->damaged());
  // Texts that occur: pieces of lines, spaces and space runs included; in other cases; absent.
  std::vector<std::string> texts = {"record", "RECORD", "seek print", "x",
                                    "e  ",    "zzzz",   "q",          "return a"};
  std::mt19937 rng(3);
  for (int k = 0; k < 12; ++k) {
    const std::int32_t s = index->sections()[rng() % index->sections().size()];
    const guide::ReadResult r = g.read_at(s);
    ASSERT_TRUE(r.ok());
    const std::string& line = r.section.is_short() ? r.section.short_entry().lines.front().text
                                                   : r.section.long_entry().lines.front();
    if (line.size() > 12) {
      const std::string piece = line.substr(rng() % (line.size() - 10), 3 + rng() % 8);
      if (piece.find_first_not_of(' ') != std::string::npos) {
        texts.push_back(piece);
      }
    }
  }
  std::int64_t piece = 0;
  const auto run = [&](const view::Needle& n, view::Spot from, bool forward, bool inclusive) {
    view::Search search(g, *index, source, n, from, forward, inclusive);
    search.set_piece_bytes(piece);
    while (!search.step(64 << 10)) {
      EXPECT_LE(search.progress(), 1.0);
    }
    return search.result();
  };
  // The database is scanned a piece at a time: piece ends everywhere, and a whole guide at once.
  for (const std::int64_t bytes : {view::Search::kPieceBytes, std::int64_t{97}, std::int64_t{5}})
    for (const std::string& text : texts) {
      piece = bytes;
      SCOPED_TRACE("searching for '" + text + "' in pieces of " + std::to_string(bytes));
      const auto needle = view::Needle::make(text);
      ASSERT_TRUE(needle);
      const std::vector<Found> all = every_match(g, *index, *needle);
      const view::Spot start{index->sections().front(), 0, 0};
      if (all.empty()) {
        EXPECT_FALSE(run(*needle, start, true, true));
        EXPECT_FALSE(run(*needle, start, false, true));
        continue;
      }
      // Forward through the first matches, from each to the next.
      const std::size_t n = std::min<std::size_t>(all.size(), 60);
      auto m = run(*needle, start, true, true);
      for (std::size_t k = 0; k < n; ++k) {
        ASSERT_TRUE(m);
        ASSERT_EQ((Found{m->at.offset, m->at.line, m->at.col}), all[k]) << "match " << k;
        m = run(*needle, m->at, true, false);
      }
      // Backward from the first one: around the end to the last, and on down.
      view::Spot at{all.front().offset, all.front().line, all.front().col};
      for (std::size_t k = 0; k < n; ++k) {
        m = run(*needle, at, false, false);
        ASSERT_TRUE(m);
        ASSERT_EQ((Found{m->at.offset, m->at.line, m->at.col}), all[all.size() - 1 - k])
            << "back " << k;
        at = m->at;
      }
      // From the last one forward: around to the first.
      const Found& last = all.back();
      m = run(*needle, {last.offset, last.line, last.col}, true, false);
      ASSERT_TRUE(m);
      EXPECT_EQ((Found{m->at.offset, m->at.line, m->at.col}), all.front());
    }
  EXPECT_FALSE(view::Needle::make("   "));
  EXPECT_FALSE(view::Needle::make(""));
}

}  // namespace
}  // namespace brevix
