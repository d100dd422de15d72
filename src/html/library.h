// A library: the sites of many guides under one directory, SITE/<base>/ each, with SITE/index.html
// listing every guide and SITE/search.html searching all of them. The library owns SITE as a site
// owns its directory (its list .brevix-site names its own files and the guides' directories);
// each guide's site owns its own directory and links back to the library from every page.
//
// The library's search finds the guides that hold every word of a query in its own index, then
// asks each such guide's search index for the lines, so that it loads little for a few hits
// however many guides there are; it works from a folder opened as file://:
//
//   library-index.js      brevixLibrary: the guides (directories and titles) and the first word
//                         of each word shard
//   library-words-K.js    brevixLibraryShard(K, [word, guides, word, guides, ...]): words in byte
//                         order, each with the guides it is found in, in the postings of the
//                         guides' own index (gaps between ascending numbers, in kPostingDigits)
//   library.js            the search page's script
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli/out_file.h"
#include "html/background.h"
#include "html/site_files.h"

namespace brevix::html {

// A guide of the library as its index lists it.
struct LibraryGuide {
  std::string db_shown;     // the database, as the console named it
  std::string dir;          // its site's directory in the library (a name, no separator)
  std::string title_html;   // its title as its pages show it
  std::string title_js;     // the same for a script's string, without HTML escapes
  std::string credit_html;  // its first credit line with a letter or digit, as the pages show it
  long pages = 0;
  long damage = 0;
  bool written = false;  // its site is in place
  std::string why;       // when not: why, one line
};

class Library {
 public:
  explicit Library(std::filesystem::path dir);
  // A library that was not put in place is taken away.
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Whether the library may go into its directory (as a site may, with or without `force`), and
  // the directory made, before any guide's site is written into it. False, with message()
  // saying why, otherwise.
  bool claim(bool force);
  const std::string& message() const { return files_.message(); }

  // The words of guide k, whose site is in place in `site`, join the library's search index.
  // Called from the threads that write the guides' sites side by side.
  void add_words(std::size_t k, const std::filesystem::path& site);

  // Writes index.html, the search page and its index for the guides (in the collection's order,
  // by index k) and puts the library in place; removes the sites of the library's earlier guides
  // that it no longer has. False (message() says why) when it could not be written.
  bool write(const std::vector<LibraryGuide>& guides, const std::string& lang);

  // The files the library wrote (its own, not its guides').
  std::size_t files_written() const { return written_; }

 private:
  bool write_search(const std::vector<LibraryGuide>& guides);
  void remove_old_guides(const std::vector<LibraryGuide>& guides);

  std::filesystem::path dir_;
  SiteFiles files_;
  std::vector<std::string> made_;  // directories made for the library, the deepest last
  Mutex mutex_;
  OutFile words_;  // every guide's words, one a line, guide after guide, in a scratch file
  bool words_open_ = false;
  std::uint64_t words_at_ = 0;
  std::vector<std::pair<std::size_t, std::pair<std::uint64_t, std::uint64_t>>> word_blocks_;
  std::size_t written_ = 0;
  bool committed_ = false;
};

}  // namespace brevix::html
