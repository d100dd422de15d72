#include "guide/naming.h"

#include <gtest/gtest.h>

namespace brevix {
namespace {

TEST(MakeFn, BuildsNamesFromBaseAndNumber) {
  struct Case {
    const char* base;
    long n;
    const char* name;
  } cases[] = {
      {"ATLAS", 0, "ATLA_000"},
      {"ATLAS", 7, "ATLA_007"},
      {"ATLAS", 42, "ATLA_042"},
      {"ATLAS", 123, "ATLA_123"},
      {"ATLAS", -1, "ATLA_???"},
      {"DB", 5, "DB_005"},
      {"HANDBOOK", 10, "HAND_010"},
      {"DB", 0, "DB_000"},
      {"x", 9, "x_009"},
      {"x", 10, "x_010"},
      {"x", 99, "x_099"},
      {"x", 100, "x_100"},
      {"x", 999, "x_999"},
      {"x", 1000, "x_1000"},
      {"x", 123456, "x_123456"},
      {"", 0, "_000"},
      {"abcd", 1, "abcd_001"},
      {"GuIdE", 3, "GuId_003"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(make_fn(c.base, c.n), c.name) << c.base << " " << c.n;
  }
}

}  // namespace
}  // namespace brevix
