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
    std::snprintf(digits, sizeof digits, "%03ld", n);
    name += digits;
  }
  return name;
}

}  // namespace brevix
