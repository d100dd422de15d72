// The HTML edition: a guide as a self-contained static web site. One page per source file of
// the conversion (GUID_000.html for the source file GUID_000), further pages for sections that
// belong to no file, index.html with the title, credits and menus, search.html with its index
// search-index.js, and one stylesheet. The same database always gives the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "guide/guide.h"
#include "html/damage_log.h"
#include "html/glyphs.h"

namespace brevix::html {

struct SiteOptions {
  std::string base;                // page names are built from it as source file names are
  std::string db_name;             // the database's file name, shown on index.html
  std::filesystem::path database;  // the database's path: a site file never replaces it
  SiteText text{};                 // the code page of the guide's text, the pages' language
};

struct SiteResult {
  bool written = false;      // false: failed_path could not be written
  std::string failed_path;   // relative to the site's directory
  bool is_database = false;  // failed_path is the database itself, which is not replaced
  int menus = 0;
  int files = 0;      // source files of the conversion, one page each
  int pages = 0;      // all entry pages
  long sections = 0;  // sections rendered
  long damage = 0;    // parts that could not be read
};

// Writes the site into `dir`, which exists. Every damaged part is handed to on_damage as soon as
// it is found (and listed on index.html). Memory stays bounded by one entry and a few bytes per
// section: the database is read section by section and every page is written as it is made.
SiteResult write_site(guide::Guide& guide, const std::filesystem::path& dir,
                      const SiteOptions& options,
                      const std::function<void(const Damage&)>& on_damage);

}  // namespace brevix::html
