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

// The prefix is four characters counted in UTF-8, so that no character is cut in two; a byte
// that begins no valid character counts as one.
TEST(MakeFn, PrefixCountsUtf8Characters) {
  struct Case {
    const char* base;
    const char* name;
  } cases[] = {
      {"\xC3\x9C"
       "bersicht",
       "\xC3\x9C"
       "ber_000"},                         // Übersicht: Über
      {"abc\xC3\x9C", "abc\xC3\x9C_000"},  // abcÜ, whole
      {"abc\xC3\x9C"
       "de",
       "abc\xC3\x9C_000"},  // not abc\xC3
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2_000"},                      // Привет
      {"\xE6\x9D\xB1\xE4\xBA\xAC", "\xE6\x9D\xB1\xE4\xBA\xAC_000"},  // 東京, two
      {"a\xF0\x9F\x93\x96"
       "bcd",
       "a\xF0\x9F\x93\x96"
       "bc_000"},                                        // a four-byte character
      {"\x81\x82\x83\x84\x85", "\x81\x82\x83\x84_000"},  // stray continuation bytes
      {"ab\xC3", "ab\xC3_000"},                          // cut off at the end
      {"a\xC3"
       "bcd",
       "a\xC3"
       "bc_000"},                              // a lead byte without its tail
      {"\xC0\x80xyz", "\xC0\x80xy_000"},       // an overlong form: a byte each
      {"\xED\xA0\x80z", "\xED\xA0\x80z_000"},  // a surrogate: a byte each
  };
  for (const auto& c : cases) {
    EXPECT_EQ(make_fn(c.base, 0), c.name) << c.base;
  }
  // ASCII names are cut after four bytes, as they always were.
  for (const char* base : {"ATLAS", "HANDBOOK", "a b c d e", "-odd"}) {
    EXPECT_EQ(make_fn(base, 1), std::string(base).substr(0, 4) + "_001") << base;
  }
  // The collision check of a base name with its own source file names counts the same way.
  EXPECT_TRUE(
      base_is_source_file_name("\xC3\x9C"
                               "ber_001"));
  EXPECT_FALSE(
      base_is_source_file_name("\xC3\x9C"
                               "be_001"));
}

}  // namespace
}  // namespace brevix
