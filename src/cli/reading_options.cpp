#include "cli/reading_options.h"

#include <charconv>

namespace brevix {

namespace {

// A language tag as pages declare it: subtags of one to eight letters or digits, joined by
// hyphens, the first of letters. Nothing else may go into the attribute.
bool language_tag(const std::string& tag) {
  std::size_t subtag = 0;
  bool first = true;
  for (const char c : tag) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (c == '-') {
      if (subtag == 0) {
        return false;
      }
      subtag = 0;
      first = false;
    } else if ((letter || (digit && !first)) && subtag < 8) {
      ++subtag;
    } else {
      return false;
    }
  }
  return subtag > 0;
}

}  // namespace

ReadingOptions reading_options(const CommandLine& cl, std::string default_format) {
  ReadingOptions r;
  const std::string* format = cl.value("format");
  r.format = format != nullptr ? *format : std::move(default_format);
  if (const std::string* cp = cl.value("codepage")) {
    int number = 0;
    const char* const end = cp->data() + cp->size();
    const auto [at, ec] = std::from_chars(cp->data(), end, number);
    r.code_page = ec == std::errc() && at == end ? guide::CodePage::find(number) : nullptr;
    if (r.code_page == nullptr) {
      r.error =
          "unknown code page '" + *cp + "'; known code pages: " + guide::CodePage::known_list();
      return r;
    }
  }
  if (const std::string* lang = cl.value("lang")) {
    if (!language_tag(*lang)) {
      r.error = "'" + *lang + "' is no language tag; give one such as en, ru or pt-BR";
      return r;
    }
    r.lang = *lang;
  }
  return r;
}

}  // namespace brevix
