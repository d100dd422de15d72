// The HTML edition: a guide as a self-contained static web site. One page per source file of
// the conversion (GUID_000.html for the source file GUID_000), further pages for sections that
// belong to no file, index.html with the title, credits and menus, search.html with its index
// search-index.js, and one stylesheet. The same database always gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "guide/guide.h"
#include "html/damage_log.h"
#include "html/glyphs.h"
#include "html/site_files.h"

namespace brevix::html {

struct SiteOptions {
  std::string base;     // page names are built from it as source file names are
  std::string db_name;  // the database's file name, shown on index.html
  const guide::CodePage* code_page = &guide::CodePage::cp437();  // of the guide's text
  std::string lang = "en";                                       // the language the pages declare
  // Bytes of the search index's postings held in memory before they spill to a scratch file.
  std::size_t index_memory = 12 << 20;
  bool in_library = false;  // every page links back to the library in the directory above
};

struct SiteResult {
  bool written = false;     // false: a file could not be written (the site files say why)
  std::string not_a_guide;  // why the database is no guide at all; nothing was written
  int menus = 0;
  int files = 0;      // source files of the conversion, one page each
  int pages = 0;      // all entry pages
  long sections = 0;  // sections rendered
  long damage = 0;    // parts that could not be read
};

// Writes the site through `files`, which puts it in place when the caller commits it. Every
// damaged part is handed to on_damage as soon as it is found (and listed on index.html). Memory
// stays bounded by one entry and a few bytes per section: the database is read section by
// section and every page is written as it is made.
SiteResult write_site(guide::Guide& guide, SiteFiles& files, const SiteOptions& options,
                      const std::function<void(const Damage&)>& on_damage);

}  // namespace brevix::html
