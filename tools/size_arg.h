// Sizes on the command line of the tools: a number with an optional K, M or G (binary units).
#pragma once

#include <cstdlib>
#include <string>

namespace brevix::tools {

inline long long parse_size(const std::string& s) {
  char* end = nullptr;
  const long long n = std::strtoll(s.c_str(), &end, 10);
  switch (*end) {
    case 'K':
    case 'k':
      return n << 10;
    case 'M':
    case 'm':
      return n << 20;
    case 'G':
    case 'g':
      return n << 30;
    default:
      return n;
  }
}

}  // namespace brevix::tools
