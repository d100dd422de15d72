// Source file names: the first four characters of the base name, "_", a three-digit number.
// Characters are counted in UTF-8, so that a name is never cut inside a character and comes out
// the same on every system ("Übersicht" gives "Über_000"); a byte that is not part of a valid
// character counts as one. A name of ASCII characters is cut after four bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brevix {

// The bytes of the first character of s: 1 to 4 for a valid UTF-8 character, 1 for a byte that
// begins none; 0 for an empty s.
std::size_t utf8_char_bytes(std::string_view s);
// The bytes of the first four characters of a base name: the source file names' prefix.
std::size_t prefix_bytes(std::string_view name_long);

// Name of source file number n: the base name cut to four characters, "_", then the number with
// leading zeros to three digits ("???" for a negative number, which names no file). Numbers of
// 1000 and more keep all their digits.
std::string make_fn(std::string_view name_long, long n);

// A base name that make_fn() would also give one of its own source files ("HELP_001",
// "ABCD_1000"): its menu file would be overwritten by that source file.
bool base_is_source_file_name(std::string_view base);

// The names of files -1 (no file) to count - 1, built once: a conversion names the same few
// files over and over in its "!seealso:" and "!file:" lines.
class FileNames {
 public:
  FileNames(std::string_view name_long, long count);
  // make_fn(name_long, f), for any f.
  const std::string& operator()(long f);

 private:
  std::string name_long_;
  std::vector<std::string> names_;  // file f at f + 1
  std::string other_;
};

}  // namespace brevix
