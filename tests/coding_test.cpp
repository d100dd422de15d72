// The text coding's block scan and decoding against their one-byte-at-a-time definitions. This
// file is built twice: as it is (SSE2 on x86-64) and with __SSE2__ undefined, for the portable
// forms that other machines build.
#include "input/coding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevix {
namespace {

std::vector<std::uint8_t> random_stored(std::uint64_t& seed, std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const auto r = static_cast<std::uint32_t>(seed >> 33);
    b = static_cast<std::uint8_t>(r % 5 == 0   ? coding::kStoredLineEnd
                                  : r % 5 == 1 ? coding::kStoredSpaceRun
                                               : r >> 8);
  }
  return v;
}

TEST(Coding, BlockScanAndDecodingMatchTheirDefinitions) {
  std::uint64_t seed = 5;
  for (int round = 0; round < 2000; ++round) {
    const std::size_t n = round % 140;
    // Room behind the bytes for decode_copy_over's reach; it is never looked at otherwise.
    auto stored = random_stored(seed, n + coding::kOverReach);
    const std::uint8_t* p = stored.data();

    std::uint64_t mask = 0;
    std::size_t plain = n;
    std::string decoded;
    for (std::size_t k = 0; k < n; ++k) {
      const bool event = p[k] == coding::kStoredLineEnd || p[k] == coding::kStoredSpaceRun;
      if (event && k < 64) {
        mask |= std::uint64_t{1} << k;
      }
      if (event && plain == n) {
        plain = k;
      }
      decoded += static_cast<char>(p[k] ^ kCodeKey);
    }
    if (n <= 64) {
      ASSERT_EQ(coding::event_mask(p, n), mask) << n;
    }
    ASSERT_EQ(coding::plain_prefix(p, n), plain) << n;

    std::string exact(n + 40, '#');
    ASSERT_EQ(coding::decode_copy(exact.data() + 4, p, n), exact.data() + 4 + n);
    EXPECT_EQ(exact.substr(4, n), decoded);
    EXPECT_EQ(exact.substr(0, 4) + exact.substr(4 + n), std::string(40, '#')) << "wrote beyond";

    std::string over(n + coding::kOverReach + 8, '#');
    ASSERT_EQ(coding::decode_copy_over(over.data(), p, n), over.data() + n);
    EXPECT_EQ(over.substr(0, n), decoded);
  }
}

// Whether a text's last slot begins a space run, from the rows of stored space-run bytes alone,
// against walking the slots from the start.
TEST(Coding, EndsInSpaceRunAgreesWithTheWalk) {
  std::uint64_t seed = 11;
  for (int round = 0; round < 5000; ++round) {
    const auto stored = random_stored(seed, 1 + round % 40);
    const std::uint8_t* p = stored.data();
    const std::uint8_t* last = p + stored.size();
    const std::uint8_t* q = p;
    bool run_at_end = false;
    while (q < last) {
      run_at_end = *q == coding::kStoredSpaceRun && q + 1 == last;
      q += *q == coding::kStoredSpaceRun ? 2 : 1;
    }
    ASSERT_EQ(coding::ends_in_space_run(p, last), run_at_end) << round;
  }
}

}  // namespace
}  // namespace brevix
