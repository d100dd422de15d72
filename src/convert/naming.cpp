/*
 * Makes source file names and caches them in FileNames. Numbers from -1 to count - 1 are looked up
 * in a stored list, and any other number is built into one scratch string that the next such call
 * overwrites.
 */
#include "convert/naming.h"

#include <cstdio>

namespace brevix {

std::string make_fn(std::string_view name_long, long n) {
  std::string name(name_long.substr(0, 4));
  name += '_';
  if (n < 0) {
    name += "???";
  } else {
    char digits[24];
    // For example, base "GUIDE" with n = 7 gives "GUID_007", and n = 1234 gives "GUID_1234".
    std::snprintf(digits, sizeof digits, "%03ld", n);
    name += digits;
  }
  return name;
}

FileNames::FileNames(std::string_view name_long, long count) : name_long_(name_long) {
  for (long f = -1; f < count; ++f) {
    names_.push_back(make_fn(name_long, f));
  }
}

const std::string& FileNames::operator()(long f) {
  if (f >= -1 && f + 1 < static_cast<long>(names_.size())) {
    return names_[static_cast<std::size_t>(f + 1)];
  }
  other_ = make_fn(name_long_, f);
  return other_;
}

}  // namespace brevix
