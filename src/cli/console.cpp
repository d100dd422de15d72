/*
 * Decides whether the console's stream is a terminal that shows UTF-8: on Windows from the
 * console's output code page, elsewhere from the locale named in the environment.
 */
#include "cli/console.h"

#include <cstdlib>
#include <string_view>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace brevix {

bool Console::utf8_terminal() const {
  // A null stream discards output, so it is never a UTF-8 terminal.
  if (f_ == nullptr) {
    return false;
  }
#if defined(_WIN32)
  return _isatty(_fileno(f_)) && GetConsoleOutputCP() == CP_UTF8;
#else
  if (!isatty(fileno(f_))) {
    return false;
  }
  // The character set is the locale's: the first of these that is set names it.
  const char* locale = nullptr;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && *v != '\0') {
      locale = v;
      break;
    }
  }
  if (locale == nullptr) {
    return false;
  }
  // Lowercased by hand for ASCII letters only, so "en_US.UTF-8" becomes "en_us.utf-8" and matches
  // "utf-8", while "C.utf8" matches "utf8".
  std::string lower;
  for (const char* p = locale; *p != '\0'; ++p) {
    lower += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
  }
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
#endif
}

}  // namespace brevix
