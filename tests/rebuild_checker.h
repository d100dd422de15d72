// The rebuild checker: reads the files that a conversion or a salvage wrote for a base name and
// lists every way in which the guide tools could not build the guide from them. The batch file
// compiles only source files that were written and ends with its "ngml" line; every source file
// that was written is compiled; the menu file is "!name:", "!credits:" and five credit lines,
// then "!menu:" blocks of item lines, each naming the object file of a written source file;
// every line of a source file that begins with "!" is a well-formed directive ("!short:",
// "!file: NAME.ngo", "!seealso:" with quoted titles, each named by NAME.ngo: or bare), and every
// NAME is a written source file (never "???"); every line ends with CR LF and holds neither CR
// nor LF.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brevix::testing {

namespace rebuild_detail {

// The lines of a file, each without its CR LF; a fault when a line does not end so or holds a
// CR or an LF.
inline std::vector<std::string> lines_of(const std::string& name, const std::string& text,
                                         std::vector<std::string>& faults) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      faults.push_back(name + ": the last line has no CR LF");
      break;
    }
    std::string line = text.substr(at, end - at);
    if (line.find_first_of("\r\n") != std::string::npos) {
      faults.push_back(name + ": line " + std::to_string(lines.size() + 1) + " holds CR or LF");
    }
    lines.push_back(std::move(line));
    at = end + 2;
  }
  return lines;
}

// The object file names a see-also line's titles, or a fault.
inline bool seealso_ok(std::string_view rest, const std::set<std::string>& written,
                       std::string& why) {
  if (rest.empty()) {
    return true;  // an empty see-also block
  }
  while (true) {
    if (rest.front() != '"') {
      const std::size_t colon = rest.find(".ngo:\"");
      if (colon == std::string_view::npos) {
        why = "a title is neither quoted nor named";
        return false;
      }
      const std::string name(rest.substr(0, colon));
      if (written.count(name) == 0) {
        why = "names '" + name + "', which was not written";
        return false;
      }
      rest.remove_prefix(colon + 5);
    }
    const std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) {
      why = "a title is not closed";
      return false;
    }
    rest.remove_prefix(close + 1);
    if (rest.empty()) {
      return true;
    }
    if (rest.front() != ' ' || rest.size() < 2) {
      why = "titles are not separated by one space";
      return false;
    }
    rest.remove_prefix(1);
  }
}

}  // namespace rebuild_detail

// Every fault of the files written for `base` (file name to contents; other files are ignored).
inline std::vector<std::string> check_rebuild(const std::map<std::string, std::string>& files,
                                              const std::string& base) {
  using namespace rebuild_detail;
  std::vector<std::string> faults;
  const std::string prefix = base.substr(0, 4) + "_";
  std::set<std::string> written;
  for (const auto& [name, text] : files) {
    if (name.starts_with(prefix) && name.size() > prefix.size() &&
        name.find('.') == std::string::npos) {
      written.insert(name);
    }
  }
  const auto bat = files.find(base + ".bat");
  const auto menu = files.find(base);
  if (bat == files.end() || menu == files.end()) {
    faults.push_back("no batch file or no menu file");
    return faults;
  }
  // The batch file.
  const auto batch = lines_of(base + ".bat", bat->second, faults);
  std::set<std::string> compiled;
  for (std::size_t k = 0; k < batch.size(); ++k) {
    const std::string& l = batch[k];
    if (k + 1 == batch.size()) {
      if (l != "ngml " + base) {
        faults.push_back("the batch file does not end with 'ngml " + base + "'");
      }
    } else if (!l.starts_with("ngc ") || written.count(l.substr(4)) == 0) {
      faults.push_back("batch line '" + l + "' compiles no written source file");
    } else if (!compiled.insert(l.substr(4)).second) {
      faults.push_back("batch line '" + l + "' twice");
    }
  }
  if (batch.empty()) {
    faults.push_back("the batch file is empty");
  }
  for (const std::string& name : written) {
    if (compiled.count(name) == 0) {
      faults.push_back(name + " is written but not compiled");
    }
  }
  // The menu file.
  const auto menu_lines = lines_of(base, menu->second, faults);
  if (menu_lines.size() < 7 || !menu_lines[0].starts_with("!name: ") ||
      menu_lines[1] != "!credits:") {
    faults.push_back("the menu file does not begin with its name and credits");
  } else {
    for (std::size_t k = 2; k < 7; ++k) {
      if (menu_lines[k].starts_with("!")) {
        faults.push_back("a credit line begins with '!'");
      }
    }
    for (std::size_t k = 7; k < menu_lines.size(); ++k) {
      const std::string& l = menu_lines[k];
      if (l.empty() && k + 1 < menu_lines.size() && menu_lines[k + 1].starts_with("!menu: ")) {
        ++k;
        continue;
      }
      const std::size_t dot = l.rfind(".ngo");
      const std::size_t space = l.rfind(' ', dot);
      if (!l.starts_with("       ") || dot == std::string::npos || dot + 4 != l.size() ||
          space == std::string::npos || written.count(l.substr(space + 1, dot - space - 1)) == 0) {
        faults.push_back("menu line '" + l + "' names no written source file");
      }
    }
  }
  // The source files.
  for (const std::string& name : written) {
    for (const std::string& l : lines_of(name, files.at(name), faults)) {
      if (!l.starts_with("!") || l.starts_with("!short:")) {
        continue;
      }
      std::string why;
      if (l.starts_with("!file: ")) {
        const std::string target = l.substr(7);
        if (!target.ends_with(".ngo") || written.count(target.substr(0, target.size() - 4)) == 0) {
          why = "names no written source file";
        }
      } else if (l.starts_with("!seealso: ")) {
        seealso_ok(std::string_view(l).substr(10), written, why);
      } else {
        why = "is no directive";
      }
      if (!why.empty()) {
        faults.push_back(name + ": '" + l + "' " + why);
      }
    }
  }
  return faults;
}

}  // namespace brevix::testing
