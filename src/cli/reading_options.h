// What the reading editions' shared options say: the format (-f), the code page of the guide's
// text (--codepage) and the language of a site's pages (--lang). Each program names them in its
// own option table; their values are taken here, alike for every program.
#pragma once

#include <string>

#include "cli/command_line.h"
#include "guide/code_page.h"

namespace brevix {

struct ReadingOptions {
  std::string format;  // as given, or the program's default
  const guide::CodePage* code_page = &guide::CodePage::cp437();
  std::string lang = "en";
  std::string error;  // a one-line message when a value cannot be taken; empty when all can
};

// The values of --format, --codepage and --lang on a command line: the code page one of the
// known ones, the language a tag of letters, digits and hyphens ("en", "ru", "pt-BR").
ReadingOptions reading_options(const CommandLine& cl, std::string default_format);

}  // namespace brevix
