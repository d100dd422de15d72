/*
 * Maps a guide onto the pages of its site: one page per file of the file table, followed by extra
 * pages that each hold kExtraPerPage of the walk's further sections. It answers which pages exist,
 * what their file names and URLs are, how pagers label them, and which page and anchor a database
 * offset leads to. Page URLs and content labels are computed on first request and kept in vectors
 * indexed by page number, which is why those methods are not const.
 */
#include "html/page_plan.h"

#include <algorithm>
#include <cstdio>

#include "guide/naming.h"
#include "html/markup.h"

namespace brevix::html {

using namespace std::string_view_literals;

PagePlan::PagePlan(guide::Guide& g, const FileTable& table, guide::SalvageWalk& walk,
                   std::string base, const guide::CodePage& page, std::string lang)
    : g_(g),
      table_(table),
      walk_(walk),
      base_(std::move(base)),
      page_(page),
      lang_(std::move(lang)) {
  // A negative file count is read as no files at all.
  files_ = std::max(table_.file_count(), 0);
}

int PagePlan::page_count() const {
  const std::size_t further = walk_.further().size();
  // Ceiling division: with kExtraPerPage at 10, 25 further sections make 3 extra pages after the
  // file pages.
  return files_ + static_cast<int>((further + kExtraPerPage - 1) / kExtraPerPage);
}

bool PagePlan::has_page(int p) const {
  if (p >= files_) {
    return p < page_count();
  }
  // When the table scanned without error every file gets a page; otherwise files the walk found
  // empty are left out. Every extra page below page_count exists.
  return table_.scan_error == 0 || !walk_.file_empty(p);
}

int PagePlan::next_page(int p) const {
  for (++p; p < page_count(); ++p) {
    if (has_page(p)) {
      return p;
    }
  }
  return -1;
}

int PagePlan::prev_page(int p) const {
  for (--p; p >= 0; --p) {
    if (has_page(p)) {
      return p;
    }
  }
  return -1;
}

std::string PagePlan::page_name(int p) const {
  if (p < files_) {
    return make_fn(base_, p) + ".html";
  }
  char buf[32];
  // Extra pages are numbered from 1 in three digits, so the first is extra-001.html.
  std::snprintf(buf, sizeof buf, "extra-%03d.html", p - files_ + 1);
  return buf;
}

std::string PagePlan::page_label(int p) const {
  std::string name = page_name(p);
  // Drops the 5 characters of ".html".
  return name.substr(0, name.size() - 5);
}

const std::string& PagePlan::page_url(int p) {
  if (static_cast<std::size_t>(p) >= page_urls_.size()) {
    page_urls_.resize(static_cast<std::size_t>(p) + 1);
  }
  std::string& u = page_urls_[static_cast<std::size_t>(p)];
  // An empty entry means not yet built; url() of a non-empty name is never empty, so each URL is
  // built once.
  if (u.empty()) {
    u = url(page_name(p));
  }
  return u;
}

const std::string& PagePlan::content_label(int p) {
  if (static_cast<std::size_t>(p) >= page_labels_.size()) {
    page_labels_.resize(static_cast<std::size_t>(p) + 1);
  }
  std::string& label = page_labels_[static_cast<std::size_t>(p)];
  if (!label.empty()) {
    return label;
  }
  // Preference order: the prompt of the menu item the file belongs to, then the first non-blank
  // line of the page's first section, then a generic name that is never empty, so each label is
  // cached after its first call.
  if (auto item = item_of_file(p)) {
    label = html_text(squeeze(g_.menus()[item->first].items[item->second].prompt), page_);
  }
  if (label.empty()) {
    std::optional<std::int64_t> first;
    if (p < files_) {
      if (const auto sections = walk_.sections_of(p); !sections.empty()) {
        first = sections.front().second;
      }
    } else if (const auto k = static_cast<std::size_t>(p - files_) * kExtraPerPage;
               k < walk_.further().size()) {
      first = walk_.further()[k];
    }
    if (first) {
      label = html_text(squeeze(leading_line(*first)), page_);
    }
  }
  if (label.empty()) {
    label = p < files_ ? "Source file " + file_name_html(page_label(p))
                       : "Further sections " + num(static_cast<long>(p - files_ + 1));
  }
  return label;
}

// The first line of a section that holds more than spaces, or nothing.
std::string PagePlan::leading_line(std::int64_t offset) {
  const auto blank = [](const std::string& s) {
    return s.find_first_not_of(' ') == std::string::npos;
  };
  // Long entries are visited line by line through First; short entries are read whole and their
  // lines scanned. A fault or an all-blank result gives an empty string.
  if (g_.is_long_at(offset)) {
    struct First {
      std::string line;
      bool found = false;
      void text(std::string_view chars) {
        if (!found) {
          line.append(chars);
        }
      }
      void spaces(int n) {
        if (!found) {
          line.append(static_cast<std::size_t>(n), ' ');
        }
      }
      void line_end() {
        if (!found) {
          // A line of only spaces is dropped and collecting continues with the next one; the first
          // line holding anything else stops all further appending.
          found = line.find_first_not_of(' ') != std::string::npos;
          if (!found) {
            line.clear();
          }
        }
      }
    } first;
    guide::LongEntry seealso;
    if (g_.visit_long_at(offset, first, seealso) != guide::Fault::none || blank(first.line)) {
      return {};
    }
    return first.line;
  }
  const guide::ReadResult r = g_.read_at(offset);
  if (r.ok() && r.section.is_short()) {
    for (const auto& line : r.section.short_entry().lines) {
      if (!blank(line.text)) {
        return line.text;
      }
    }
  }
  return {};
}

int PagePlan::extra_page(std::int64_t k) const {
  // Further-section index k lands on page files_ + k / kExtraPerPage, e.g. k = 25 with 10 per page
  // gives files_ + 2.
  return files_ + static_cast<int>(k / static_cast<std::int64_t>(kExtraPerPage));
}

Link PagePlan::resolve(std::optional<std::int32_t> target) {
  // A file of the table that begins at the database's end is empty, as the conversion writes
  // it: a reference to its start leads to its page, which marks that place.
  if (target && *target == g_.length()) {
    // The file must begin exactly at the target and have a page of its own.
    if (const int f = table_.file_of(*target);
        f >= 0 && f < files_ && table_.addr[static_cast<std::size_t>(f)] == *target &&
        has_page(f)) {
      return {f, *target};
    }
  }
  // Otherwise the walk decides: a file's page, an extra page, or an empty Link when the target is
  // on neither.
  const guide::Place at = walk_.locate(target);
  if (at.file >= 0) {
    return {at.file, *target};
  }
  if (at.extra >= 0) {
    return {extra_page(at.extra), *target};
  }
  return {};
}

void PagePlan::append_href(std::string& out, const Link& l, int from_page) {
  // A link within the same page is only the fragment, e.g. "#s123"; across pages the page URL
  // comes first.
  if (l.page != from_page) {
    out += page_url(l.page);
  }
  out += "#s"sv;
  append_num(out, l.offset);
}

std::string PagePlan::href(const Link& l, int from_page) {
  std::string h;
  append_href(h, l, from_page);
  return h;
}

std::optional<std::pair<std::size_t, std::size_t>> PagePlan::item_of_file(int f) const {
  // Only the first menu_file_count files belong to menu items, counted through each menu's items
  // in turn: with menus of 3 and 4 items, file 5 is menu 1, item 2.
  if (f >= table_.menu_file_count) {
    return std::nullopt;
  }
  std::size_t k = static_cast<std::size_t>(f);
  for (std::size_t m = 0; m < g_.menus().size(); ++m) {
    if (k < g_.menus()[m].items.size()) {
      return std::make_pair(m, k);
    }
    k -= g_.menus()[m].items.size();
  }
  return std::nullopt;
}

std::string PagePlan::menu_title(std::size_t m) const {
  const std::string t = html_text(squeeze(g_.menus()[m].title), page_);
  // Menus whose title is empty after squeezing are numbered from 1.
  return t.empty() ? "Menu " + num(static_cast<long>(m + 1)) : t;
}

std::string PagePlan::guide_title() const {
  // Squeezing comes first, so a title of only spaces counts as untitled.
  const std::string t = squeeze(g_.title());
  return t.empty() ? "Untitled guide" : html_text(t, page_);
}

}  // namespace brevix::html
