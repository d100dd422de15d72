#include "guide/naming.h"

#include <cstdio>

namespace brevix {

std::string make_fn(std::string_view name_long, long n) {
  std::string name(name_long.substr(0, 4));
  name += '_';
  if (n < 0) {
    name += "???";
  } else {
    char digits[24];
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

bool base_is_source_file_name(std::string_view base) {
  if (base.size() < 6 || base[4] != '_') {
    return false;
  }
  const std::string_view digits = base.substr(5);
  long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9' || n > 100000000) {
      return false;
    }
    n = n * 10 + (c - '0');
  }
  return make_fn(base, n) == base;
}

}  // namespace brevix
