// The command line of Brevix's programs: GNU-style options anywhere on the line, and how a
// database argument splits into its directory and its base name.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevix {

// An option that a program takes beside those every program takes (-o, -h, --help, --version):
// its long name, its one-letter name (or 0 for none), and what its value is called in messages
// ("a code page"), or nothing for an option without a value.
struct OptionDef {
  std::string_view long_name;  // without the dashes: "force"
  char short_name = 0;         // 'f' for -f
  std::string_view value;      // empty: the option takes no value
};

struct CommandLine {
  bool help = false;                      // -h, --help
  bool version = false;                   // --version
  std::optional<std::string> output_dir;  // -o DIR, --output-dir DIR, --output-dir=DIR
  // The program's own options as given, by long name: the value, or "" for an option without
  // one. The last one given counts.
  std::map<std::string, std::string, std::less<>> options;
  std::vector<std::string> operands;  // everything that is no option, in order
  std::string error;  // a one-line message when the line cannot be taken; empty when it can

  bool has(std::string_view long_name) const { return options.contains(long_name); }
  // The value of an option, or nullptr when it was not given.
  const std::string* value(std::string_view long_name) const {
    const auto it = options.find(long_name);
    return it == options.end() ? nullptr : &it->second;
  }
};

// Reads argv[1] to argv[argc - 1]. Options may stand anywhere; "--" ends them. A value follows
// its option as the next argument, or joined to it (--name=VALUE, -xVALUE). The first of --help
// and --version decides; an unknown option or one without its value is an error.
CommandLine parse_command_line(int argc, const char* const* argv,
                               std::span<const OptionDef> own = {});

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
