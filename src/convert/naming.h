// Source file names: the first four characters of the base name, "_", a three-digit number.
#pragma once

#include <string>
#include <string_view>

namespace brevix {

// Name of source file number n: the base name cut to four characters, "_", then the number with
// leading zeros to three digits ("???" for a negative number, which names no file). Numbers of
// 1000 and more keep all their digits.
std::string make_fn(std::string_view name_long, long n);

}  // namespace brevix
