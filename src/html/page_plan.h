// The site's pages and where every reference leads. Page f is source file f's (named after it,
// GUID_000.html); behind the source files come pages of further sections, the sections of no
// source file, a hundred a page (extra-001.html, ...). A reference to a section that is shown
// is a link to its page and anchor; every other reference is shown as plain text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "guide/code_page.h"
#include "guide/file_table.h"
#include "guide/guide.h"
#include "guide/salvage_walk.h"

namespace brevix::html {

// Where a reference leads: a page and the anchor of a section on it; page -1 when the
// reference leads to no rendered section and is shown as plain text.
struct Link {
  int page = -1;
  std::int64_t offset = 0;
  explicit operator bool() const { return page >= 0; }
};

class PagePlan {
 public:
  // Sections on one page of further sections.
  static constexpr std::size_t kExtraPerPage = 100;

  PagePlan(guide::Guide& g, const FileTable& table, guide::SalvageWalk& walk, std::string base,
           const guide::CodePage& page, std::string lang);

  // The code page the guide's text is shown in, and the language the pages declare.
  const guide::CodePage& page() const { return page_; }
  const std::string& lang() const { return lang_; }
  // Whether the site is a guide's of a library, in the directory above, which every page links.
  void set_in_library(bool in) { in_library_ = in; }
  bool in_library() const { return in_library_; }

  int files() const { return files_; }
  int page_count() const;
  // Every source file has its page when the boundary scan went through, as the conversion
  // writes every source file. When the scan stopped, the conversion writes none, and a file gets
  // a page only if a section of the walk lies in it: a wrecked menu can name thousands.
  bool has_page(int p) const;
  int next_page(int p) const;  // the next page that is written, or -1
  int prev_page(int p) const;
  std::string page_name(int p) const;   // GUID_000.html, extra-001.html
  std::string page_label(int p) const;  // the name without .html
  // A page's name by its content, escaped: the prompt of the menu item that opens its source
  // file, else its first section's leading line (the first line that holds more than spaces),
  // else "Source file GUID_000" or "Further sections 1". Read once, when first asked for.
  const std::string& content_label(int p);
  const std::string& page_url(int p);  // the name as a URL, built once per page
  // The page of further section number k.
  int extra_page(std::int64_t k) const;

  // The link for a target (none for a target that leads to no readable section).
  Link resolve(std::optional<std::int32_t> target);
  // The link's page (none within the same page) and its section's anchor.
  void append_href(std::string& out, const Link& l, int from_page);
  std::string href(const Link& l, int from_page);

  // The menu and item that open source file f, when a menu item does.
  std::optional<std::pair<std::size_t, std::size_t>> item_of_file(int f) const;
  // A menu's title for a page, escaped ("Menu 2" when it has none).
  std::string menu_title(std::size_t m) const;
  // The guide's title for a page, escaped ("Untitled guide" when it has none).
  std::string guide_title() const;

  guide::Guide& guide() { return g_; }
  const FileTable& table() const { return table_; }
  guide::SalvageWalk& walk() { return walk_; }
  const guide::SalvageWalk& walk() const { return walk_; }

 private:
  guide::Guide& g_;
  const FileTable& table_;
  guide::SalvageWalk& walk_;
  std::string base_;
  const guide::CodePage& page_;
  std::string lang_;
  bool in_library_ = false;
  int files_ = 0;
  std::string leading_line(std::int64_t offset);

  std::vector<std::string> page_urls_;    // by page, as they are asked for
  std::vector<std::string> page_labels_;  // by page, as they are asked for
};

}  // namespace brevix::html
