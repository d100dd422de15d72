// The search index: every word of every line the site shows (menu items, short entry lines,
// long entry lines, see-also titles), each line numbered in the order the site shows it, so that
// a hit opens the very line. Scripts, so that search works from a folder opened as file://, and
// in shards that the search page loads as a query needs them:
//
//   search-index.js       brevixIndex: the number of lines, the pages (URLs and names), the
//                         first word of each word shard and the first line of each line shard
//   search-words-K.js     brevixShard("w", K, [word, postings, word, postings, ...]): words in
//                         byte order, each with the lines it is found in
//   search-lines-K.js     brevixShard("l", K, [record, ...]): what each line is, a record per
//                         section (see SearchIndex::short_entry and long_end) or menu
//
// Postings are the gaps between the ascending line numbers a word is found in (the first one
// counted from -1), each written in digits of five bits, most significant first, from
// kPostingDigits: a digit below 32 is the number's last. The postings of the words are held in
// memory up to a bound and spilled to a scratch file in the site's directory beyond it, so
// memory stays bounded whatever the guide's size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/out_file.h"
#include "guide/guide.h"
#include "html/page_plan.h"
#include "html/search_words.h"
#include "html/site_files.h"

namespace brevix::html {

inline constexpr std::string_view kPostingDigits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

class SearchIndex {
 public:
  static constexpr const char* kName = "search-index.js";
  static constexpr const char* kSpillName = "search-index.tmp";

  explicit SearchIndex(SiteFiles& files) : files_(files) {}
  SearchIndex(const SearchIndex&) = delete;
  SearchIndex& operator=(const SearchIndex&) = delete;
  ~SearchIndex();

  // Opens the first line shard; false when it cannot be written.
  bool open();

  // A menu's items, one line each on index.html: [-1, m, [prompt, ...]].
  void menu(std::size_t m, const guide::Menu& menu);
  // A short entry, a line per line: [page, offset, [line, ...]].
  void short_entry(int page, std::int64_t offset, const std::vector<guide::ShortLine>& lines);
  // A long entry's text as it is read, then its see-also titles, a line each behind its text
  // lines: [page, offset, text lines, leading line, [title, ...]].
  void long_begin(int page, std::int64_t offset);
  void long_text(std::string_view chars);
  void long_spaces();
  void long_line_end();
  void long_end(const guide::LongEntry& seealso);

  // Writes the word shards and search-index.js for pages named `urls` (shown as `names`); false
  // when a file could not be written.
  bool finish(const std::vector<std::string>& urls, const std::vector<std::string>& names);

  // False once a file of the index could not be written.
  bool ok() const { return ok_ && files_.ok(); }

 private:
  struct Term {
    std::uint32_t at = 0;  // its bytes in words_
    std::uint32_t size = 0;
    std::int32_t last = -1;  // the last line it was found in
    std::string postings;    // not yet spilled
  };
  struct Piece {
    std::uint32_t term;
    std::uint64_t at;  // in the scratch file
    std::uint64_t size;
  };

  void add_word(std::string_view w);
  std::uint32_t term_of(std::string_view w);
  void spill();
  void end_record();
  bool write_words();
  bool write_main(const std::vector<std::string>& urls, const std::vector<std::string>& names);

  SiteFiles& files_;
  std::int32_t line_ = 0;  // the number of the next line

  // The words and their postings.
  std::string words_;  // every word's bytes, one after another
  std::vector<Term> terms_;
  std::vector<std::uint32_t> slots_;  // open addressing: term + 1, or 0
  std::size_t held_ = 0;              // postings bytes in memory
  OutFile spill_;
  bool spilled_ = false;
  std::uint64_t spill_at_ = 0;
  std::vector<Piece> pieces_;

  // The line shards.
  OutFile lines_;
  int line_shard_ = 0;
  std::size_t line_shard_bytes_ = 0;
  std::vector<std::int32_t> line_shard_first_;
  std::string record_;

  // The long entry being read.
  WordSplitter splitter_;
  std::int32_t text_lines_ = 0;
  bool line_open_ = false;
  bool lead_found_ = false;
  std::string lead_;

  std::vector<std::string> word_shard_first_;
  bool ok_ = true;
};

// Writes the search index of the site that `plan` lays out, reading the guide through `g`, a
// guide of its own: the menus, then the sections of the source files' pages, and, once
// wait_for_pages() returns (when the pages are written and every further section is known), the
// pages of further sections. Reads nothing of the plan that the pages change while they are
// written, so it may run beside them. False when a file could not be written.
bool write_search_index(guide::Guide& g, const PagePlan& plan, SiteFiles& files,
                        const std::function<void()>& wait_for_pages);

}  // namespace brevix::html
