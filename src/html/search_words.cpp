/*
 * Builds, for each code page that CodePage::known() lists, a table of each byte's glyph bytes,
 * made once on the first call and picked by page number afterwards.
 */
#include "html/search_words.h"

#include <vector>

namespace brevix::html {

SearchGlyphTable::SearchGlyphTable(const guide::CodePage& page) : of() {
  for (int b = 0; b < 256; ++b) {
    const std::string_view w = page.word_glyph(static_cast<unsigned char>(b));
    // A glyph longer than the three-byte field is cut to its first three bytes. An empty glyph
    // gives size 0, which marks a byte between words.
    for (std::size_t k = 0; k < w.size() && k < sizeof of[b].bytes; ++k) {
      of[b].bytes[k] = w[k];
    }
    of[b].size = static_cast<std::uint8_t>(std::min(w.size(), sizeof of[b].bytes));
  }
}

const SearchGlyphTable& search_glyphs(const guide::CodePage& page) {
  static const std::vector<SearchGlyphTable> tables = [] {
    std::vector<SearchGlyphTable> t;
    for (const int n : guide::CodePage::known()) {
      t.emplace_back(*guide::CodePage::find(n));
    }
    return t;
  }();
  const auto known = guide::CodePage::known();
  for (std::size_t k = 0; k < known.size(); ++k) {
    if (known[k] == page.number()) {
      return tables[k];
    }
  }
  // A page whose number is not among the known ones gets the table of the first known page.
  return tables[0];
}

}  // namespace brevix::html
