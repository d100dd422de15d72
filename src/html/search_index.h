// The search index, search-index.js: [text, page, section] per short entry line, menu item and
// long entry (page -1 stands for index.html), then the pages' names. A script, so that search
// works from a folder opened as file://.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/out_file.h"
#include "html/page_plan.h"
#include "html/site_files.h"

namespace brevix::html {

class SearchIndex {
 public:
  static constexpr const char* kName = "search-index.js";

  // Opens the index; false when it cannot be written.
  bool open(SiteFiles& files);
  // One entry: the line's words, space runs as one space; a line without words has none.
  void entry(std::string_view text, int page, std::int64_t offset);
  // The names of the pages, and the index is done.
  void finish(SiteFiles& files, PagePlan& plan);

 private:
  // Search index entries up to this many bytes are made in the file's buffer.
  static constexpr std::size_t kDirectEntry = 1 << 14;
  char* js_entry(char* o, std::string_view text, int page, std::int64_t offset);

  OutFile js_;
  std::string js_piece_;  // one byte of guide text in a JavaScript string
  std::string entry_;     // one entry of the search index, its buffer kept
};

}  // namespace brevix::html
