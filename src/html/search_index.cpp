#include "html/search_index.h"

#include <charconv>
#include <cstring>

#include "html/glyphs.h"
#include "html/markup.h"

namespace brevix::html {

bool SearchIndex::open(SiteFiles& files) {
  if (!files.open(js_, kName)) {
    return false;
  }
  js_.write("var brevixIndex = [\n");
  return true;
}

void SearchIndex::entry(std::string_view text, int page, std::int64_t offset) {
  // Written straight into the file's buffer when the room it may take fits there, else into
  // a string first.
  const std::size_t room = 6 * text.size() + 64;
  if (room <= kDirectEntry) {
    char* const first = js_.reserve(room);
    if (char* const last = js_entry(first, text, page, offset)) {
      js_.commit(last);
    }
    return;
  }
  entry_.resize(room);
  if (char* const last = js_entry(entry_.data(), text, page, offset)) {
    js_.write(std::string_view(entry_.data(), static_cast<std::size_t>(last - entry_.data())));
  }
}

// One entry of the search index at o, which has room for 6 bytes a byte of text and 64 more:
// the line's words, space runs as one space, in a JavaScript string, then the page and the
// section. Returns its end; nullptr when the line has no words and there is no entry.
char* SearchIndex::js_entry(char* o, std::string_view text, int page, std::int64_t offset) {
  *o++ = '[';
  *o++ = '"';
  char* const first = o;
  bool space = false;
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == ' ') {
      space = o != first;
      continue;
    }
    if (space) {
      *o++ = ' ';
      space = false;
    }
    if (b > 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '<') {
      *o++ = ch;
    } else {
      js_piece_.clear();
      append_js(js_piece_, std::string_view(&ch, 1));
      std::memcpy(o, js_piece_.data(), js_piece_.size());
      o += js_piece_.size();
    }
  }
  if (o == first) {
    return nullptr;
  }
  *o++ = '"';
  *o++ = ',';
  o = std::to_chars(o, o + 24, page).ptr;
  *o++ = ',';
  o = std::to_chars(o, o + 24, offset).ptr;
  *o++ = ']';
  *o++ = ',';
  *o++ = '\n';
  return o;
}

void SearchIndex::finish(SiteFiles& files, PagePlan& plan) {
  js_.write("];\nvar brevixPages = [");
  for (int p = 0; p < plan.page_count(); ++p) {
    js_.write(p == 0 ? "\"" : ",\"");
    std::string name;
    append_js(name, url(plan.page_name(p)));
    js_.write(name);
    js_.write("\"");
  }
  js_.write("];\n");
  files.finish(js_, kName);
}

}  // namespace brevix::html
