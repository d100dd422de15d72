#include "html/search_index.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cli/paths.h"
#include "html/glyphs.h"
#include "html/markup.h"
#include "input/coding.h"
#include "input/layout.h"

namespace brevix::html {

namespace {

using namespace std::string_view_literals;

// About how large a shard grows before the next begins (a word's postings are never split).
constexpr std::size_t kShardBytes = 64 << 10;

// Writes a gap between lines at o, which has room for eight bytes, and returns its end.
char8_t* put_gap(char8_t* o, std::uint32_t gap) {
  std::uint32_t digits[8];
  int n = 0;
  do {
    digits[n++] = gap & 31;
    gap >>= 5;
  } while (gap != 0);
  while (n > 1) {
    *o++ = static_cast<char8_t>(kPostingDigits[32 + digits[--n]]);
  }
  *o++ = static_cast<char8_t>(kPostingDigits[digits[0]]);
  return o;
}

// A line's words as a label: space runs as one space, none at the ends, in a JavaScript string.
void append_label(std::string& out, std::string_view text, const guide::CodePage& page) {
  out += '"';
  append_words_js(out, text, page);
  out += '"';
}

std::string shard_name(char kind, std::size_t k) {
  return std::string(kind == 'w' ? "search-words-" : "search-lines-") + num(static_cast<long>(k)) +
         ".js";
}

}  // namespace

SearchIndex::~SearchIndex() = default;

bool SearchIndex::open() {
  slots_.assign(std::size_t{1} << (64 - slot_shift_), Slot{});
  line_shard_first_.push_back(0);
  if (!files_.open(lines_, shard_name('l', 0))) {
    return ok_ = false;
  }
  lines_.write("brevixShard(\"l\",0,[\n");
  return true;
}

SearchIndex::Slot& SearchIndex::slot_of_word(std::string_view w, std::uint64_t key) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = slot_of(key, w.size());
  for (;;) {
    Slot& slot = slots_[s];
    if (slot.size == 0) {
      return new_term(w, key, s);
    }
    if (slot.key == key && slot.size == w.size() &&
        (w.size() <= 8 ||
         std::memcmp(words_.data() + terms_[slot.term].at + 8, w.data() + 8, w.size() - 8) == 0)) {
      return slot;
    }
    s = (s + 1) & mask;
  }
}

// A word not seen before, at the free place s; returns its place (another once the table grew).
SearchIndex::Slot& SearchIndex::new_term(std::string_view w, std::uint64_t key, std::size_t s) {
  Term term;
  term.at = static_cast<std::uint32_t>(words_.size());
  term.size = static_cast<std::uint32_t>(w.size());
  words_.append(w);
  terms_.push_back(std::move(term));
  const auto id = static_cast<std::uint32_t>(terms_.size() - 1);
  slots_[s] = {key, static_cast<std::uint32_t>(w.size()), id, -1};
  if (terms_.size() * 2 <= slots_.size()) {
    return slots_[s];
  }
  // Half full: twice as many places.
  --slot_shift_;
  std::vector<Slot> slots(slots_.size() * 2);
  const std::size_t m = slots.size() - 1;
  std::size_t at = 0;
  for (const Slot& old : slots_) {
    if (old.size != 0) {
      std::size_t k = slot_of(old.key, old.size);
      while (slots[k].size != 0) {
        k = (k + 1) & m;
      }
      slots[k] = old;
      if (old.term == id) {
        at = k;
      }
    }
  }
  slots_.swap(slots);
  return slots_[at];
}

void SearchIndex::add_word() {
  const char* w = word_.data() + kWordHead;
  Slot& slot = slot_of_word(std::string_view(w, word_size_), key_of(w, word_size_));
  word_size_ = 0;
  post(slot);
}

void SearchIndex::post_gap(Postings& p, std::uint32_t gap) {
  if (p.size + 8 > p.room) {
    const std::uint32_t room = std::max<std::uint32_t>(64, p.room + p.room / 2);
    auto data = std::make_unique_for_overwrite<char8_t[]>(room);
    if (p.size > 0) {
      std::memcpy(data.get(), p.data.get(), p.size);
    }
    p.data = std::move(data);
    held_ += room - p.room;
    p.room = room;
  }
  char8_t* const o = p.data.get() + p.size;
  char8_t* const e = put_gap(o, gap);
  p.size += static_cast<std::uint32_t>(e - o);
  if (held_ > held_bytes_) {
    spill();
  }
}

// Writes every word's postings held in memory to the scratch file, to be joined again when the
// word shards are written, and lets their buffers go.
void SearchIndex::spill() {
  if (!spilled_) {
    spilled_ = files_.open_scratch(spill_);
    if (!spilled_) {
      ok_ = false;
      held_ = 0;  // the site fails; nothing more is kept
      for (Term& t : terms_) {
        t.postings = Postings();
      }
      return;
    }
  }
  for (std::uint32_t k = 0; k < terms_.size(); ++k) {
    Postings& p = terms_[k].postings;
    if (p.size > 0) {
      spill_.write(p.view());
      pieces_.push_back({k, spill_at_, p.size});
      spill_at_ += p.size;
    }
    p = Postings();
  }
  held_ = 0;
}

void SearchIndex::end_record() {
  if (!ok_) {
    record_.clear();
    return;
  }
  record_ += "],\n"sv;
  lines_.write(record_);
  line_shard_bytes_ += record_.size();
  record_.clear();
  if (line_shard_bytes_ >= kShardBytes) {
    lines_.write("]);\n");
    files_.finish(lines_, shard_name('l', static_cast<std::size_t>(line_shard_)));
    ++line_shard_;
    line_shard_bytes_ = 0;
    line_shard_first_.push_back(line_);
    if (files_.open(lines_, shard_name('l', static_cast<std::size_t>(line_shard_)))) {
      lines_.write("brevixShard(\"l\"," + num(line_shard_) + ",[\n");
    } else {
      ok_ = false;
    }
  }
}

void SearchIndex::menu(std::size_t m, const guide::Menu& menu) {
  record_ += "[-1,"sv;
  append_num(record_, static_cast<std::int64_t>(m));
  record_ += ",["sv;
  for (const auto& item : menu.items) {
    line_words(item.prompt);
    ++line_;
    append_label(record_, item.prompt, page_);
    record_ += ',';
  }
  record_ += ']';
  end_record();
}

void SearchIndex::short_entry(int page, std::int64_t offset,
                              const std::vector<guide::ShortLine>& lines) {
  record_ += '[';
  append_num(record_, page);
  record_ += ',';
  append_num(record_, offset);
  record_ += ",["sv;
  for (const auto& line : lines) {
    line_words(line.text);
    ++line_;
    append_label(record_, line.text, page_);
    record_ += ',';
  }
  record_ += ']';
  end_record();
}

void SearchIndex::long_begin(int page, std::int64_t offset) {
  record_ += '[';
  append_num(record_, page);
  record_ += ',';
  append_num(record_, offset);
  record_ += ',';
  text_lines_ = 0;
  line_open_ = false;
  lead_found_ = false;
  lead_.clear();
}

void SearchIndex::long_text(std::string_view chars) {
  for (const char c : chars) {
    take(static_cast<unsigned char>(c));
  }
  line_open_ = true;
  if (!lead_found_) {
    lead_.append(chars);
  }
}

void SearchIndex::long_spaces() {
  end_word();
  line_open_ = true;
  if (!lead_found_) {
    lead_ += ' ';
  }
}

void SearchIndex::long_line_end() {
  end_word();
  ++line_;
  ++text_lines_;
  line_open_ = false;
  if (!lead_found_) {
    lead_found_ = lead_.find_first_not_of(' ') != std::string::npos;
    if (!lead_found_) {
      lead_.clear();
    }
  }
}

namespace {

// The bytes of a key that a word of k bytes fills, k from 1 to 8.
constexpr std::uint64_t key_mask(unsigned k) {
  return ~std::uint64_t{0} >> (64 - 8 * k);
}

// The lowest m bits, m from 0 to 32.
constexpr unsigned low_bits(unsigned m) {
  return m >= 32 ? ~0u : (1u << m) - 1;
}

#if defined(__SSE2__)
// One bit for each byte of a block: the high bits of the bytes of its two halves.
inline unsigned block_mask(__m128i lo, __m128i hi) {
  return static_cast<unsigned>(_mm_movemask_epi8(lo)) |
         (static_cast<unsigned>(_mm_movemask_epi8(hi)) << 16);
}

// Bytes that are letters or digits, lowercased (v | 0x20) and as they are.
inline __m128i letters_and_digits(__m128i lower, __m128i v) {
  const __m128i letter =
      _mm_cmplt_epi8(_mm_add_epi8(lower, _mm_set1_epi8(0x80 - 'a')), _mm_set1_epi8(-128 + 26));
  const __m128i digit =
      _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(0x80 - '0')), _mm_set1_epi8(-128 + 10));
  return _mm_or_si128(letter, digit);
}
#endif

}  // namespace

std::size_t SearchIndex::ascii_run(const std::uint8_t* const p, std::uint8_t key, std::size_t limit,
                                   std::size_t readable, bool space_runs) {
#if defined(__SSE2__)
  const __m128i xkey = _mm_set1_epi8(static_cast<char>(key));
  const __m128i run_byte = _mm_set1_epi8(static_cast<char>(kSpaceRun));
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const std::uint64_t key8 = key * std::uint64_t{0x0101010101010101};
  std::size_t done = 0;
  while (readable - done >= kReadAhead && done < limit) {
    // The letters and digits and the line ends of a block found by compares, a half of sixteen
    // bytes at a time; each run of letters and digits is a word (or its part), lowercased by
    // setting bit 0x20 (which digits have already).
    const __m128i v0 =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + done)), xkey);
    const __m128i v1 =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + done + 16)), xkey);
    unsigned high = block_mask(v0, v1);
    // In stored text, a space run (0xFF and its length byte) ends a word and is taken in the
    // block like a space, where its length byte lies in the block too. Two 0xFF in a row (a
    // run of 255 spaces) stop the block at the first, to be read one byte at a time.
    unsigned runs = 0;
    if (space_runs && high != 0) {
      const unsigned ff = block_mask(_mm_cmpeq_epi8(v0, run_byte), _mm_cmpeq_epi8(v1, run_byte));
      runs = ff & ~(ff << 1) & low_bits(kBlock - 1);
      if (const unsigned twice = ff & (ff << 1); twice != 0) {
        runs &= low_bits(static_cast<unsigned>(__builtin_ctz(twice)) - 1);
      }
      high &= ~(runs | (runs << 1));
    }
    unsigned n = static_cast<unsigned>(std::min<std::size_t>(
        limit - done, high != 0 ? static_cast<unsigned>(__builtin_ctz(high)) : kBlock));
    if (n > 0 && ((runs >> (n - 1)) & 1) != 0) {
      --n;  // a run's length byte would lie behind what is taken
    }
    if (n == 0) {
      break;
    }
    const unsigned taken = low_bits(n);
    const unsigned lengths = (runs << 1) & taken;
    const __m128i lower0 = _mm_or_si128(v0, case_bit);
    const __m128i lower1 = _mm_or_si128(v1, case_bit);
    const unsigned alnum =
        block_mask(letters_and_digits(lower0, v0), letters_and_digits(lower1, v1)) & taken &
        ~lengths;
    const unsigned ends = block_mask(_mm_cmpeq_epi8(v0, _mm_setzero_si128()),
                                     _mm_cmpeq_epi8(v1, _mm_setzero_si128())) &
                          taken & ~lengths;
    // Whether the line is open behind the first m bytes: a byte behind its last line end there.
    const auto open_behind = [&](unsigned m) {
      const unsigned e = ends & low_bits(m);
      return e == 0 || 32 - static_cast<unsigned>(__builtin_clz(e)) < m;
    };
    // The block's bytes lowercased, stored whole at w.
    const auto store_lower = [&](char* w) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w), lower0);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 16), lower1);
    };
    unsigned k = 0;
    if (word_size_ > 0) {
      // A word that goes on from the bytes before: its rest begins the block.
      if (alnum & 1) {
        k = static_cast<unsigned>(__builtin_ctzll(~std::uint64_t{alnum}));
        if (kWordHead + word_size_ + kBlock + kWordTail > word_.size()) {
          word_.resize(word_.size() * 2);
        }
        store_lower(word_.data() + kWordHead + word_size_);
        word_size_ += k;
        if (k == n) {
          line_open_ = true;
          done += n;
          if (n < kBlock) {
            break;
          }
          continue;
        }
      }
      add_word();
    }
    // The words that begin in the block, each after the line ends before it, and where each
    // ends (its last byte), taken in pairs.
    unsigned starts = alnum & ~(alnum << 1) & (~0u << k);
    unsigned lasts = alnum & ~(alnum >> 1) & (~0u << k);
    unsigned line_ends = ends;
    unsigned next = n;  // where the next block begins
    const std::uint8_t* const block = p + done;
    while (starts != 0) {
      const auto s = static_cast<unsigned>(__builtin_ctz(starts));
      if (line_ends != 0) {
        if (const unsigned before = line_ends & low_bits(s); before != 0) {
          for (unsigned e = before; e != 0; e &= e - 1) {
            long_line_end();
          }
          line_ends &= ~before;
        }
      }
      const auto e = static_cast<unsigned>(__builtin_ctz(lasts));
      const unsigned r = e - s + 1;
      if (e + 1 < n && r <= 8) {
        // A whole word of at most eight bytes: its key is all it needs, read from the text
        // (eight bytes may be read wherever a word of the block begins), decoded and lowercased
        // as the block is.
        std::uint64_t at;
        std::memcpy(&at, block + s, 8);
        add_key(((at ^ key8) | 0x2020202020202020u) & key_mask(r), r);
      } else if (e == kBlock - 1 && s > 0) {
        next = s;  // it may go on behind the block: the next block begins with it
        break;
      } else {
        // Stored so that its bytes land at the start of word_: a long word, or one that the
        // next byte (from 0x80 up) may go on with.
        store_lower(word_.data() + kWordHead - s);
        word_size_ = r;
        if (e + 1 < n) {
          add_word();
        }
      }
      starts &= starts - 1;
      lasts &= lasts - 1;
    }
    for (unsigned e = line_ends; e != 0; e &= e - 1) {
      long_line_end();
    }
    line_open_ = open_behind(next);
    done += next;
    if (next == n && n < kBlock) {
      break;  // a byte from 0x80 up, or the limit
    }
  }
  return done;
#else
  (void)p;
  (void)key;
  (void)limit;
  (void)readable;
  (void)space_runs;
  return 0;
#endif
}

const std::uint8_t* SearchIndex::long_window(const std::uint8_t* p, const std::uint8_t* last,
                                             const std::uint8_t* end) {
  // Up to the end of the leading line, the line is kept as well.
  while (p < last && !lead_found_) {
    const int c = coding::decode(*p);
    if (c == kLineEnd) {
      long_line_end();
      ++p;
    } else if (c == kSpaceRun) {
      if (p + 1 >= end) {
        return p;  // a space run whose length byte lies in the next window
      }
      long_spaces();
      p += 2;
    } else {
      // Plain characters up to the next line end or space run: kept, and taken as below.
      const std::size_t n = coding::plain_prefix(p, static_cast<std::size_t>(last - p));
      const std::size_t at = lead_.size();
      lead_.resize(at + n);
      coding::decode_copy(lead_.data() + at, p, n);
      p = text_window(p, p + n, end);
    }
  }
  return text_window(p, last, end);
}

const std::uint8_t* SearchIndex::text_window(const std::uint8_t* p, const std::uint8_t* last,
                                             const std::uint8_t* end) {
  // The bytes below 0x80 a block at a time, up to a byte from 0x80 up (a space run, a glyph
  // that may grow), which is taken on its own; near the window's end a byte at a time.
  while (p < last) {
    if (static_cast<std::size_t>(end - p) >= kReadAhead) {
      p += ascii_run(p, coding::kKey, static_cast<std::size_t>(last - p),
                     static_cast<std::size_t>(end - p), true);
      if (p == last) {
        break;
      }
    }
    const auto c = static_cast<unsigned char>(coding::decode(*p));
    if (c == kLineEnd) {
      long_line_end();
      ++p;
    } else if (c == kSpaceRun) {
      if (p + 1 >= end) {
        return p;  // a space run whose length byte lies in the next window
      }
      end_word();
      line_open_ = true;
      p += 2;
    } else {
      take(c);
      line_open_ = true;
      ++p;
    }
  }
  return p;
}

void SearchIndex::long_end(const guide::LongEntry& seealso) {
  if (line_open_) {
    long_line_end();  // text behind the last line end is a last line of its own
  }
  append_num(record_, text_lines_);
  record_ += ',';
  append_label(record_, lead_found_ ? std::string_view(lead_) : std::string_view(), page_);
  if (!seealso.seealso.empty()) {
    record_ += ",["sv;
    for (const auto& see : seealso.seealso) {
      line_words(see.title);
      ++line_;
      append_label(record_, see.title, page_);
      record_ += ',';
    }
    record_ += ']';
  }
  end_record();
}

bool SearchIndex::finish(const std::vector<std::string>& urls,
                         const std::vector<std::string>& names) {
  if (ok_) {
    lines_.write("]);\n");
    files_.finish(lines_, shard_name('l', static_cast<std::size_t>(line_shard_)));
  }
  if (ok_ && files_.ok()) {
    ok_ = write_words();
  }
  if (ok_ && files_.ok()) {
    ok_ = write_main(urls, names);
  }
  return ok_ && files_.ok();
}

// The words in byte order, their postings joined from the scratch file and memory, into shards.
bool SearchIndex::write_words() {
  std::vector<std::uint32_t> order(terms_.size());
  std::iota(order.begin(), order.end(), 0u);
  const auto text = [&](std::uint32_t t) {
    return std::string_view(words_.data() + terms_[t].at, terms_[t].size);
  };
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return text(a) < text(b); });
  // Each word's spilled pieces, in the order they were spilled.
  std::stable_sort(pieces_.begin(), pieces_.end(),
                   [](const Piece& a, const Piece& b) { return a.term < b.term; });
  std::vector<std::size_t> first_piece(terms_.size() + 1, 0);
  for (const Piece& p : pieces_) {
    ++first_piece[p.term + 1];
  }
  std::partial_sum(first_piece.begin(), first_piece.end(), first_piece.begin());
  std::FILE* scratch = nullptr;
  if (spilled_) {
    scratch = files_.read_back_scratch(spill_);
    if (scratch == nullptr) {
      files_.fail("cannot read back the search index's scratch file");
      return false;
    }
  }
  bool ok = true;
  OutFile shard;
  std::size_t shard_bytes = 0;
  std::string buf;
  for (std::size_t k = 0; k < order.size() && ok; ++k) {
    const std::uint32_t t = order[k];
    if (k == 0 || shard_bytes >= kShardBytes) {
      if (k > 0) {
        shard.write("]);\n");
        files_.finish(shard, shard_name('w', word_shard_first_.size() - 1));
      }
      if (!files_.open(shard, shard_name('w', word_shard_first_.size()))) {
        ok = false;
        break;
      }
      word_shard_first_.emplace_back(text(t));
      shard.write("brevixShard(\"w\"," + num(static_cast<long>(word_shard_first_.size() - 1)) +
                  ",[\n");
      shard_bytes = 0;
    }
    shard.put('"');
    shard.write(text(t));
    shard.write("\",\"");
    shard_bytes += terms_[t].size + 6;
    for (std::size_t p = first_piece[t]; p < first_piece[t + 1]; ++p) {
      buf.resize(pieces_[p].size);
      if (std::fseek(scratch, static_cast<long>(pieces_[p].at), SEEK_SET) != 0 ||
          std::fread(buf.data(), 1, buf.size(), scratch) != buf.size()) {
        ok = false;
        break;
      }
      shard.write(buf);
      shard_bytes += buf.size();
    }
    shard.write(terms_[t].postings.view());
    shard_bytes += terms_[t].postings.size;
    shard.write("\",\n");
  }
  if (scratch != nullptr) {
    std::fclose(scratch);
  }
  if (!order.empty() && ok) {
    shard.write("]);\n");
    files_.finish(shard, shard_name('w', word_shard_first_.size() - 1));
  }
  if (!ok) {
    files_.fail("cannot read back the search index's scratch file");
  }
  return ok;
}

bool SearchIndex::write_main(const std::vector<std::string>& urls,
                             const std::vector<std::string>& names) {
  std::string out = "var brevixIndex = {\n\"lines\": ";
  append_num(out, line_);
  out += ",\n\"pages\": ["sv;
  for (std::size_t p = 0; p < urls.size(); ++p) {
    out += p == 0 ? "\"" : ",\"";
    append_js_utf8(out, urls[p]);
    out += '"';
  }
  out += "],\n\"names\": ["sv;
  for (std::size_t p = 0; p < names.size(); ++p) {
    out += p == 0 ? "\"" : ",\"";
    append_js_utf8(out, names[p]);
    out += '"';
  }
  out += "],\n\"words\": ["sv;
  for (std::size_t k = 0; k < word_shard_first_.size(); ++k) {
    out += k == 0 ? "\"" : ",\"";
    append_js_utf8(out, word_shard_first_[k]);  // words are UTF-8 already
    out += '"';
  }
  out += "],\n\"lineShards\": ["sv;
  for (std::size_t k = 0; k < line_shard_first_.size(); ++k) {
    if (k > 0) {
      out += ',';
    }
    append_num(out, line_shard_first_[k]);
  }
  out += "]\n};\n"sv;
  files_.write_whole(kName, out);
  return files_.ok();
}

namespace {

// A long entry's text as the index takes it: a window of stored text at a time.
struct IndexText {
  SearchIndex* index;
  void text(std::string_view chars) { index->long_text(chars); }
  void spaces(int /*n*/) { index->long_spaces(); }
  void line_end() { index->long_line_end(); }
  const std::uint8_t* window(const std::uint8_t* p, const std::uint8_t* last,
                             const std::uint8_t* end) {
    return index->long_window(p, last, end);
  }
};

}  // namespace

bool write_search_index(guide::Guide& g, const FileTable& table, const guide::CodePage& page,
                        const std::function<bool()>& plan_ready,
                        const std::function<const PagePlan*()>& plan, SiteFiles& files,
                        const std::function<void()>& wait_for_pages, std::size_t held_bytes) {
  SearchIndex index(files, page, held_bytes);
  if (!index.open()) {
    plan();
    wait_for_pages();
    return false;
  }
  for (std::size_t m = 0; m < g.menus().size(); ++m) {
    index.menu(m, g.menus()[m]);
  }
  guide::ReadResult r;
  guide::LongEntry seealso;
  IndexText text{&index};
  const auto section = [&](std::int64_t offset, int page_number) {
    if (g.is_long_at(offset)) {
      index.long_begin(page_number, offset);
      g.visit_long_at(offset, text, seealso);
      index.long_end(seealso);
      return;
    }
    g.read_at(offset, r);
    if (r.ok()) {
      index.short_entry(page_number, offset, r.section.short_entry().lines);
    }
  };
  // Before the plan is made: a sound guide's sections in the order they lie in, which is the
  // walk's order and, as its files ascend, the order of their pages too (page f for file f),
  // up to a section the walk may treat otherwise (one it cannot read, one of no file).
  std::size_t early = 0;  // sections taken so
  if (table.scan_error == 0 && table.file_count() > 0 &&
      std::is_sorted(table.addr.begin(), table.addr.end())) {
    const FileLookup files_of(table.addr);
    int last_file = 0;
    for (std::int64_t at = g.first_entry(); at < g.length() && index.ok() && !plan_ready();) {
      const guide::Skim skim = g.skim_at(at);
      const int f = files_of.file_of(at);
      if (!skim.ok() || f < last_file || f >= table.file_count()) {
        break;
      }
      section(at, f);
      ++early;
      last_file = f;
      at = skim.end;
    }
  }
  const PagePlan* const made = plan();
  if (made == nullptr) {
    return false;
  }
  const PagePlan& p = *made;
  std::size_t k = 0;
  for (int f = 0; f < p.files() && index.ok(); ++f) {
    if (p.has_page(f)) {
      for (const auto& [file, offset] : p.walk().sections_of(f)) {
        if (k++ >= early) {
          section(offset, f);
        }
      }
    }
  }
  wait_for_pages();
  const auto& further = p.walk().further();
  for (std::size_t n = 0; n < further.size() && index.ok(); ++n) {
    section(further[n], p.extra_page(static_cast<std::int64_t>(n)));
  }
  std::vector<std::string> urls;
  std::vector<std::string> names;
  for (int n = 0; n < p.page_count(); ++n) {
    urls.push_back(url(p.page_name(n)));
    names.push_back(p.page_label(n));
  }
  return index.finish(urls, names);
}

}  // namespace brevix::html
