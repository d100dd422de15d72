// Source file names: the first four characters of the base name, "_", a three-digit number.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brevix {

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
