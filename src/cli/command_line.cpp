/*
 * Parses a program's arguments into a CommandLine: its operands, the help and version requests,
 * the -o directory shared by every program, and each of the program's own options stored by its
 * long name. Parsing stops at the first error, which is kept as a one-line message, or at the
 * first help or version request. The path helpers split a database argument into its directory,
 * name and base, and make a directory prefix ready for a file name to be appended. Both rely on
 * dir_length, which knows the separators and, on Windows, the drive prefix of the platform.
 */
#include "cli/command_line.h"

namespace brevix {

namespace {

// The options every program takes beside its own.
constexpr OptionDef kOutputDir{"output-dir", 'o', "a directory"};

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv, std::span<const OptionDef> own) {
  CommandLine cl;
  // The option an argument names, and its value when the argument carries it.
  const auto find = [&](std::string_view a,
                        std::optional<std::string_view>& joined) -> const OptionDef* {
    // -o is matched before the program's own options, so an own option with the same name or
    // letter is never reached.
    const auto all = [&](auto match) -> const OptionDef* {
      if (match(kOutputDir)) {
        return &kOutputDir;
      }
      for (const OptionDef& o : own) {
        if (match(o)) {
          return &o;
        }
      }
      return nullptr;
    };
    if (a.starts_with("--")) {
      const std::string_view name = a.substr(2, a.find('=') - 2);
      const OptionDef* o = all([&](const OptionDef& s) { return s.long_name == name; });
      if (o != nullptr && a.find('=') != std::string_view::npos) {
        joined = a.substr(a.find('=') + 1);
      }
      return o;
    }
    // a[1] exists because the caller passes only arguments of two or more characters. "-j4" gives
    // jobs with a joined "4", while "-rx" is rejected, since r takes no value, and the caller
    // reports it as an unknown option.
    const OptionDef* o = all([&](const OptionDef& s) { return s.short_name == a[1]; });
    if (o != nullptr && a.size() > 2) {
      if (o->value.empty()) {
        return nullptr;  // a letter that takes no value, with more behind it
      }
      joined = a.substr(2);
    }
    return o;
  };

  bool options_end = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view a = argv[k];
#if defined(_WIN32)
    if (!options_end && a == "/?") {  // what Windows' own programs take for their help
      cl.help = true;
      return cl;
    }
#endif
    // A lone "-" and anything not starting with '-' is an operand, as is every argument after
    // "--".
    if (options_end || a.size() < 2 || a[0] != '-') {
      cl.operands.emplace_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    // Help and version end the parse at once, so the arguments after them are never checked.
    if (a == "-h" || a == "--help") {
      cl.help = true;
      return cl;
    }
    if (a == "--version") {
      cl.version = true;
      return cl;
    }
    std::optional<std::string_view> joined;
    const OptionDef* o = find(a, joined);
    if (o == nullptr) {
      cl.error = "unknown option '" + std::string(a) + "'";
      return cl;
    }
    // A joined value is shown by the long name: a bad "-jx" is reported as "--jobs", while "-j"
    // with a separate value is shown as typed.
    const std::string shown =
        a.starts_with("--") || joined ? "--" + std::string(o->long_name) : std::string(a);
    std::string value;
    if (o->value.empty()) {
      if (joined) {
        cl.error = "option '" + shown + "' takes no value";
        return cl;
      }
    } else if (joined) {
      if (joined->empty()) {
        cl.error = "option '" + shown + "' needs " + std::string(o->value);
        return cl;
      }
      value = std::string(*joined);
    } else {
      // The next argument is taken even when it begins with '-': "-o -x" makes "-x" the directory.
      // Repeating an option keeps its last value.
      if (k + 1 >= argc || argv[k + 1][0] == '\0') {
        cl.error = "option '" + shown + "' needs " + std::string(o->value);
        return cl;
      }
      value = argv[++k];
    }
    if (o == &kOutputDir) {
      cl.output_dir = value;
    } else {
      cl.options[std::string(o->long_name)] = value;
    }
  }
  return cl;
}

bool is_separator(char c) {
#if defined(_WIN32)
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

namespace {

// Length of the directory part of a path: up to and including its last separator, or on
// Windows its drive prefix.
std::size_t dir_length(std::string_view path) {
  // "a/b/c.ng" gives 4, "x.ng" gives 0, and on Windows "C:x.ng" gives 2.
  for (std::size_t k = path.size(); k-- > 0;) {
    if (is_separator(path[k])) {
      return k + 1;
    }
  }
#if defined(_WIN32)
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    return 2;
  }
#endif
  return 0;
}

}  // namespace

DatabaseArg split_database_arg(std::string_view arg) {
  const std::size_t d = dir_length(arg);
  DatabaseArg a;
  a.dir = std::string(arg.substr(0, d));
  a.name = std::string(arg.substr(d));
  // The base ends at the first dot: "dir/GUIDE.v2.ng" gives dir "dir/", name "GUIDE.v2.ng" and
  // base "GUIDE".
  a.base = a.name.substr(0, a.name.find('.'));
  return a;
}

std::string dir_prefix(std::string_view dir) {
  std::string p(dir);
  // "out" becomes "out/", while "out/" and the empty string, which is the current directory, are
  // kept as they are; on Windows "C:" is kept too, since its whole length counts as directory
  // part.
  if (!p.empty() && dir_length(p) != p.size()) {
    p += '/';
  }
  return p;
}

}  // namespace brevix
