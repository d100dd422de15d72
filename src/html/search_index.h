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
#include <cstring>
#include <functional>
#include <memory>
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

  // Room for postings held in memory before they are spilled to the scratch file, unless told
  // otherwise.
  static constexpr std::size_t kHeldBytes = 12 << 20;

  SearchIndex(SiteFiles& files, const guide::CodePage& page, std::size_t held_bytes = kHeldBytes)
      : files_(files), page_(page), glyphs_(search_glyphs(page)), held_bytes_(held_bytes) {}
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
  // A window of the text as stored, with the contract of take_text_window() (input/sections.h).
  const std::uint8_t* long_window(const std::uint8_t* p, const std::uint8_t* last,
                                  const std::uint8_t* end);
  void long_end(const guide::LongEntry& seealso);

  // Writes the word shards and search-index.js for pages named `urls` (shown as `names`); false
  // when a file could not be written.
  bool finish(const std::vector<std::string>& urls, const std::vector<std::string>& names);

  // False once a file of the index could not be written.
  bool ok() const { return ok_ && files_.ok(); }

 private:
  // A word's postings not yet spilled, in a buffer that grows by half again. Its digits are
  // char8_t, which unlike char aliases nothing else: storing one lets the compiler keep the
  // index's other state in registers.
  struct Postings {
    std::unique_ptr<char8_t[]> data;
    std::uint32_t size = 0;
    std::uint32_t room = 0;
    std::string_view view() const { return {reinterpret_cast<const char*>(data.get()), size}; }
  };
  struct Term {
    std::uint32_t at = 0;  // its bytes in words_
    std::uint32_t size = 0;
    Postings postings;
  };
  // A place of the word table: a word's key and size beside its term and the last line it was
  // found in, so that finding a word, and finding it again in the same line, looks at one place
  // only (and at the word's bytes behind its first eight). A free place has size 0.
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t size = 0;
    std::uint32_t term = 0;
    std::int32_t last = -1;
  };
  struct Piece {
    std::uint32_t term;
    std::uint64_t at;  // in the scratch file
    std::uint64_t size;
  };

  // The bytes that the scanner below looks at together: two halves of sixteen.
  static constexpr unsigned kBlock = 32;
  // Room in word_ before the word's bytes and behind them, so that a block can be stored whole
  // wherever the word begins in it, and eight bytes read wherever the word ends.
  static constexpr std::size_t kWordHead = kBlock;
  static constexpr std::size_t kWordTail = kBlock;
  // A byte of the word being read.
  void put(char b) {
    if (kWordHead + word_size_ + kWordTail > word_.size()) {
      word_.resize(word_.size() * 2);
    }
    word_[kWordHead + word_size_++] = b;
  }
  // A decoded byte of text: part of the word being read, or the end of it.
  void take(unsigned char c) {
    const SearchGlyph& g = glyphs_.of[c];
    if (g.size == 0) {
      end_word();
      return;
    }
    for (std::uint8_t k = 0; k < g.size; ++k) {
      put(g.bytes[k]);
    }
  }
  void end_word() {
    if (word_size_ > 0) {
      add_word();
    }
  }
  // Bytes that the scanner below may read ahead of where it is: a block, and eight from the
  // start of a word at the block's end.
  static constexpr std::size_t kReadAhead = kBlock + 8;
  // Takes the text at p (stored XOR key) a block at a time up to its first byte from 0x80
  // up (a glyph that may grow; with space_runs, not a space run of stored text), at most `limit`
  // bytes, while kReadAhead of the `readable` bytes are left to read. Returns how many it took;
  // a line end among them ends a long entry's line. Takes nothing where SSE2 is missing.
  std::size_t ascii_run(const std::uint8_t* p, std::uint8_t key, std::size_t limit,
                        std::size_t readable, bool space_runs = false);
  // The words of a line that is read whole (no line end in it): copied with room behind it, so
  // that the scanner may read ahead up to its very end.
  void line_words(std::string_view text) {
    padded_.assign(text);
    padded_.resize(text.size() + kReadAhead);
    const auto* p = reinterpret_cast<const std::uint8_t*>(padded_.data());
    const auto* const end = p + text.size();
    while (p < end) {
      const auto left = static_cast<std::size_t>(end - p);
      p += ascii_run(p, 0, left, left + kReadAhead);
      if (p < end) {
        take(*p++);  // a byte from 0x80 up (or any, where no block is taken at once)
      }
    }
    end_word();
  }
  // The words of a window of a long entry's text, with the contract of long_window().
  const std::uint8_t* text_window(const std::uint8_t* p, const std::uint8_t* last,
                                  const std::uint8_t* end);
  // The word in word_ is found in the current line.
  void add_word();
  // A word of at most eight bytes, given by its key and size, is found in the current line.
  void add_key(std::uint64_t key, std::uint32_t size) {
    std::size_t s = slot_of(key, size);
    for (;;) {
      Slot& slot = slots_[s];
      if (((slot.key ^ key) | (slot.size ^ size)) == 0) {
        post(slot);
        return;
      }
      if (slot.size == 0) {
        char w[8];
        std::memcpy(w, &key, 8);
        post(new_term(std::string_view(w, size), key, s));
        return;
      }
      s = (s + 1) & (slots_.size() - 1);  // the table's size asked only here: it divides
    }
  }
  // The word of a place is found in the current line: its postings take the gap from the line
  // it was found in last, unless that is this line.
  void post(Slot& slot) {
    const std::int32_t line = line_;
    const auto gap = static_cast<std::uint32_t>(line - slot.last);  // 0: found in it already
    Postings& p = terms_[slot.term].postings;
    if (gap < 32 && p.size < p.room) {
      // The most common cases, a gap of one digit or none, without a branch on which (a word
      // found again in its line is common, and where it is cannot be foretold): the digit is
      // stored either way and kept only for a new line.
      p.data[p.size] = static_cast<char8_t>(kPostingDigits[gap]);
      p.size += gap != 0 ? 1 : 0;
      slot.last = line;
      return;
    }
    if (gap != 0) {
      slot.last = line;
      post_gap(p, gap);
    }
  }
  void post_gap(Postings& p, std::uint32_t gap);
  // A word's key: its first eight bytes as one number, the first in the lowest byte. No byte
  // of a word is zero, so the key and the word's size tell most words apart without a look at
  // their bytes.
  static std::uint64_t key_of(const char* w, std::size_t size) {
    std::uint64_t key;
    std::memcpy(&key, w, 8);
    return size >= 8 ? key : key & ((std::uint64_t{1} << (8 * size)) - 1);
  }
  Slot& slot_of_word(std::string_view w, std::uint64_t key);
  std::size_t slot_of(std::uint64_t key, std::size_t size) const {
    return static_cast<std::size_t>(((key + size) * 0x9E3779B97F4A7C15ull) >> slot_shift_);
  }
  Slot& new_term(std::string_view w, std::uint64_t key, std::size_t s);
  void spill();
  void end_record();
  bool write_words();
  bool write_main(const std::vector<std::string>& urls, const std::vector<std::string>& names);

  SiteFiles& files_;
  const guide::CodePage& page_;     // of the guide's text
  const SearchGlyphTable& glyphs_;  // its letters and digits as words hold them
  std::size_t held_bytes_;
  std::int32_t line_ = 0;  // the number of the next line

  // The words and their postings.
  std::string words_;  // every word's bytes, one after another
  std::vector<Term> terms_;
  std::vector<Slot> slots_;   // open addressing
  int slot_shift_ = 64 - 10;  // 64 less the bits of a slot's number
  std::size_t held_ = 0;      // room of the postings' buffers in memory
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
  // The word being read: word_size_ bytes of word_ (a buffer) from kWordHead on.
  std::string word_ = std::string(128, '\0');
  std::string padded_;  // a line that line_words() reads
  std::size_t word_size_ = 0;
  std::int32_t text_lines_ = 0;
  bool line_open_ = false;
  bool lead_found_ = false;
  std::string lead_;

  std::vector<std::string> word_shard_first_;
  bool ok_ = true;
};

// Writes the search index of the site that the plan lays out, reading the guide through `g`, a
// guide of its own: the menus, then the sections of the source files' pages, and, once
// wait_for_pages() returns (when the pages are written and every further section is known), the
// pages of further sections. Reads nothing of the plan that the pages change while they are
// written, so it may run beside them. It may begin before the plan is made, with the file table
// and the code page of the guide's text alone: while plan_ready() says no, the sections of a guide
// whose boundary scan went through and whose files ascend are taken in the order they lie in, as
// the walk finds them, up to anything else; plan() then waits for the plan and gives it (none when
// it was never made), and the rest follows the plan. False when a file could not be written.
bool write_search_index(guide::Guide& g, const FileTable& table, const guide::CodePage& page,
                        const std::function<bool()>& plan_ready,
                        const std::function<const PagePlan*()>& plan, SiteFiles& files,
                        const std::function<void()>& wait_for_pages,
                        std::size_t held_bytes = SearchIndex::kHeldBytes);

}  // namespace brevix::html
