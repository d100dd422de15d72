// Words of guide text as the site's search finds them: runs of the glyphs that are letters or
// digits, lowercased, in UTF-8, in the guide's code page. The search page takes a query apart
// the same way (lowercased, runs of letters and digits), so a query's words meet the index's
// words byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "guide/code_page.h"

namespace brevix::html {

// What a byte of guide text is to search: a letter or digit (its glyph lowercased, in UTF-8,
// at most three bytes) or, with size 0, a byte between words.
struct SearchGlyph {
  char bytes[3];
  std::uint8_t size;
};

struct SearchGlyphTable {
  explicit SearchGlyphTable(const guide::CodePage& page);
  SearchGlyph of[256];
};

// The table of a code page, made once.
const SearchGlyphTable& search_glyphs(const guide::CodePage& page);

// Takes guide text a piece at a time and hands every word to put(word) as it ends: at a byte
// between words, at a line's end and at the end of the text.
class WordSplitter {
 public:
  explicit WordSplitter(const guide::CodePage& page) : table_(&search_glyphs(page)) {}

  template <class Put>
  void text(std::string_view chars, Put&& put) {
    for (const char ch : chars) {
      const SearchGlyph& g = table_->of[static_cast<unsigned char>(ch)];
      if (g.size == 0) {
        end(put);
      } else {
        word_.append(g.bytes, g.size);
      }
    }
  }
  template <class Put>
  void end(Put&& put) {
    if (!word_.empty()) {
      put(std::string_view(word_));
      word_.clear();
    }
  }

 private:
  const SearchGlyphTable* table_;
  std::string word_;
};

// Calls put(word) for every word of a line.
template <class Put>
void for_each_search_word(std::string_view text, const guide::CodePage& page, Put&& put) {
  WordSplitter words(page);
  words.text(text, put);
  words.end(put);
}

}  // namespace brevix::html
