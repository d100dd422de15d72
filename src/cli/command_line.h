// The command line of Brevix's programs: GNU-style options anywhere on the line, and how a
// database argument splits into its directory and its base name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevix {

struct CommandLine {
  bool help = false;                      // -h, --help
  bool version = false;                   // --version
  std::optional<std::string> output_dir;  // -o DIR, --output-dir DIR, --output-dir=DIR
  std::vector<std::string> operands;      // everything that is no option, in order
  std::string error;  // a one-line message when the line cannot be taken; empty when it can
};

// Reads argv[1] to argv[argc - 1]. Options may stand anywhere; "--" ends them. The first of
// --help and --version decides; an unknown option or -o without a directory is an error.
CommandLine parse_command_line(int argc, const char* const* argv);

// Whether c separates directories in a path on this platform ('/', and on Windows also '\').
bool is_separator(char c);

// A database argument, taken apart: "v1.2/GUIDE.ng" is the directory "v1.2/", the file name
// "GUIDE.ng" and the base name "GUIDE" (the file name up to its first point). The directory
// keeps its final separator (on Windows a drive prefix "X:" counts as one), so that
// directory + name gives the argument back.
struct DatabaseArg {
  std::string dir;
  std::string name;
  std::string base;
};
DatabaseArg split_database_arg(std::string_view arg);

// A directory as a prefix for file names in it: itself with a separator behind it, unless it
// already ends in one (or is a bare drive prefix on Windows).
std::string dir_prefix(std::string_view dir);

}  // namespace brevix
