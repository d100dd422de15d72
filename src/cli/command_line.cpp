#include "cli/command_line.h"

namespace brevix {

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine cl;
  bool options_end = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view a = argv[k];
    if (options_end || a.size() < 2 || a[0] != '-') {
      cl.operands.emplace_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
    } else if (a == "-h" || a == "--help") {
      cl.help = true;
      return cl;
    } else if (a == "--version") {
      cl.version = true;
      return cl;
    } else if (a == "-o" || a == "--output-dir") {
      if (k + 1 >= argc || argv[k + 1][0] == '\0') {
        cl.error = "option '" + std::string(a) + "' needs a directory";
        return cl;
      }
      cl.output_dir = argv[++k];
    } else if (a.starts_with("--output-dir=") || (a.starts_with("-o") && a[1] == 'o')) {
      const std::string_view dir = a.substr(a.starts_with("--") ? 13 : 2);
      if (dir.empty()) {
        cl.error = "option '--output-dir' needs a directory";
        return cl;
      }
      cl.output_dir = std::string(dir);
    } else {
      cl.error = "unknown option '" + std::string(a) + "'";
      return cl;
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
  a.base = a.name.substr(0, a.name.find('.'));
  return a;
}

std::string dir_prefix(std::string_view dir) {
  std::string p(dir);
  if (!p.empty() && dir_length(p) != p.size()) {
    p += '/';
  }
  return p;
}

}  // namespace brevix
