// Numbers on the command line of the tools: nothing but digits, for sizes with an optional K, M
// or G (binary units). Anything else, a sign included, is no number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brevix::tools {

// Guides have 32-bit offsets: 2 GiB is the largest size a tool accepts.
inline constexpr long long kMaxSize = 2LL << 30;

// The digits of s, up to at most `max`; nullopt for anything else.
inline std::optional<unsigned long long> parse_count(const std::string& s, unsigned long long max) {
  if (s.empty()) {
    return std::nullopt;
  }
  unsigned long long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const unsigned digit = static_cast<unsigned>(c - '0');
    if (digit > max || n > (max - digit) / 10) {
      return std::nullopt;
    }
    n = n * 10 + digit;
  }
  return n;
}

// A size such as 200M, 64K, 1G or 5000; nullopt for anything else or above 2 GiB.
inline std::optional<long long> parse_size(const std::string& s) {
  int shift = 0;
  std::string digits = s;
  if (!digits.empty()) {
    switch (digits.back()) {
      case 'K':
      case 'k':
        shift = 10;
        break;
      case 'M':
      case 'm':
        shift = 20;
        break;
      case 'G':
      case 'g':
        shift = 30;
        break;
      default:
        break;
    }
  }
  if (shift != 0) {
    digits.pop_back();
  }
  const auto n = parse_count(digits, static_cast<unsigned long long>(kMaxSize) >> shift);
  if (!n) {
    return std::nullopt;
  }
  return static_cast<long long>(*n << shift);
}

}  // namespace brevix::tools
