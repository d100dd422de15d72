// Small pieces of markup shared by every page: numbers, a line's words, file names as URLs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "guide/code_page.h"

namespace brevix::html {

std::string num(std::int64_t v);
void append_num(std::string& out, std::int64_t v);

// Words of a line for labels and the search index: runs of spaces as one, none at the ends.
std::string squeeze(std::string_view text);

// A file name as a relative URL: every byte but letters, digits and - . _ ~ percent-encoded.
std::string url(std::string_view name);
// The name a URL of url() stands for: every %XX taken back.
std::string from_url(std::string_view u);

// Calls put(word) for each word of a line (the runs between spaces), in order.
template <class Put>
void for_each_word(std::string_view text, Put put) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    while (p < end && *p == ' ') {
      ++p;
    }
    const char* word = p;
    while (p < end && *p != ' ') {
      ++p;
    }
    if (p != word) {
      put(std::string_view(word, static_cast<std::size_t>(p - word)));
    }
  }
}

// The words of a line, space runs as one space, none at the ends, escaped for HTML.
void append_words_html(std::string& out, std::string_view text, const guide::CodePage& page);

// Guide text as escaped glyphs.
std::string html_text(std::string_view bytes, const guide::CodePage& page);

// A file name as escaped text. Names are UTF-8, not guide text: each valid character shows as
// itself, and a byte that begins none, or a control character, as \xNN.
std::string file_name_html(std::string_view name);
// UTF-8 text that is no guide text (a file name, a URL, a word of the search index) for the
// inside of a double-quoted JavaScript string, bytes that are no UTF-8 shown as file_name_html()
// shows them.
void append_js_utf8(std::string& out, std::string_view name);

}  // namespace brevix::html
