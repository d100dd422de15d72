#include "convert/long_entry.h"

#include <gtest/gtest.h>

#include <vector>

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

}  // namespace
}  // namespace brevix
