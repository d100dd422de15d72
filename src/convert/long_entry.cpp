#include "convert/long_entry.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "input/coding.h"
#include "input/sections.h"

namespace brevix {

namespace {

// kClean: the writer of text that may be damaged (see write_long_entry()); it takes the text an
// event at a time rather than a window at a time.
template <bool kClean>
class LongEntrySink : public SectionSink {
  // A block's output is at most 32 space runs of 255 spaces, and the copies' reach.
  static constexpr std::size_t kBlockOutputBytes =
      coding::kBlockBytes / 2 * 255 + coding::kOverReach;
  // A chunk is a few blocks whose events are walked in one loop, so that the loop ends once per
  // chunk, not once per block (the number of events in a block is anybody's guess).
  static constexpr std::size_t kChunkBytes = 4 * coding::kBlockBytes;
  static constexpr std::size_t kChunkOutputBytes = kChunkBytes / 2 * 255 + coding::kOverReach;
  // What a chunk stores for a space run (up to 16 spaces), a line end and an empty line's
  // end; only the first 2 or 3 bytes of the line ends count.
  static constexpr char kEventPatterns[3][16] = {
      {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
      {'\r', '\n'},
      {' ', '\r', '\n'}};

 public:
  LongEntrySink(SeeAlsoNames& names, OutFile& out) : names_(names), out_(out) {}

  void long_byte(int c) {
    if constexpr (kClean) {
      if (line_empty_ && c == '!') {
        out_.put(' ');  // not a directive
      }
      out_.put(c == '\r' || c == '\n' ? ' ' : static_cast<char>(c));
    } else {
      out_.put(static_cast<char>(c));
    }
    line_empty_ = false;
  }
  const std::uint8_t* long_plain(const std::uint8_t* p, const std::uint8_t* last) {
    if constexpr (kClean) {
      const std::uint8_t* end = p + coding::plain_prefix(p, static_cast<std::size_t>(last - p));
      for (const std::uint8_t* c = p; c < end; ++c) {
        long_byte(coding::decode(*c));
      }
      return end;
    }
    const std::uint8_t* end = out_.put_plain(p, last);
    line_empty_ = line_empty_ && end == p;
    return end;
  }
  // A window of text at once: the block scan finds its line ends and space runs, and the plain
  // characters between them are decoded with one copy each, straight into the output buffer.
  const std::uint8_t* long_window(const std::uint8_t* p, const std::uint8_t* last,
                                  const std::uint8_t* end) requires(!kClean) {
    while (p < last) {
      // Far from the window's end a chunk may read beyond itself, which saves the branches
      // that exact copies need.
      p = end - p >= kFastReach ? chunk(p, last) : block(p, last, end);
      if (p == nullptr) {
        return pending_run_;
      }
    }
    return p;
  }
  void long_run(int n) {
    out_.spaces(n);
    line_empty_ = false;
  }
  void long_line_end() {
    if (line_empty_) {
      out_.put(' ');  // the guide compiler would drop a truly empty line
    }
    out_.write("\r\n");
    line_empty_ = true;
  }

  void seealso_begin(int count) {
    end_text();
    if (count == 0) {
      out_.write("!seealso: \r\n");
    }
  }
  void seealso_target(std::int32_t t) { targets_[target_count_++] = t; }
  void titles_begin() {
    title_ = 0;
    begin_title();
  }
  void title_char(int c) {
    if (keep_title_) {
      out_.put(kClean ? clean_title_char(c) : static_cast<char>(c));
    }
  }
  void title_next() {
    end_title();
    ++title_;
    begin_title();
  }
  void titles_end() {
    end_title();
    if (line_open_) {
      out_.write("\r\n");
    }
  }

 private:
  // Bytes a chunk may read from its start: the chunk, one length byte and the copies' reach.
  static constexpr std::ptrdiff_t kFastReach =
      static_cast<std::ptrdiff_t>(kChunkBytes + coding::kBlockBytes + coding::kOverReach);

  // Takes the text slots that begin in the next chunk of at most kChunkBytes from p, up to
  // last, where end - p >= kFastReach. Returns where the next chunk begins.
  const std::uint8_t* chunk(const std::uint8_t* p, const std::uint8_t* last) {
    const std::size_t size = std::min<std::size_t>(kChunkBytes, last - p);
    // Where the events lie, a block at a time: eight positions are written from every block
    // whatever its count (the top bit stands in for a missing one), and its count is kept.
    std::uint16_t where[kChunkBytes + 8];
    std::size_t count = 0;
    for (std::size_t b = 0; b < size; b += coding::kBlockBytes) {
      std::uint64_t events = coding::event_mask64(p + b);
      if (size - b < coding::kBlockBytes) {
        events &= ~std::uint64_t{0} >> (coding::kBlockBytes - (size - b));
      }
      const std::size_t n = static_cast<std::size_t>(coding::count_bits(events));
      for (std::size_t j = 0; j < 8; ++j) {
        where[count + j] =
            static_cast<std::uint16_t>(b + coding::lowest_bit(events | std::uint64_t{1} << 63));
        events &= events - 1;
      }
      for (std::size_t j = 8; j < n; ++j) {
        where[count + j] = static_cast<std::uint16_t>(b + coding::lowest_bit(events));
        events &= events - 1;
      }
      count += n;
    }
    char* dst = out_.reserve(kChunkOutputBytes);
    int empty = line_empty_;
    const std::uint8_t* run = p;  // the plain characters not yet written begin here
    for (std::size_t e = 0; e < count; ++e) {
      const std::uint8_t* const at = p + where[e];
      if (at < run) {
        continue;  // the length byte of the space run before
      }
      // Every step without a branch on the kind of event: the output of either kind is stored
      // from a 16-byte pattern, and the counters move by the kind's amounts.
      const std::size_t plain = static_cast<std::size_t>(at - run);
      dst = coding::decode_copy_over(dst, run, plain);
      empty = empty & (plain == 0);
      const int line_end = *at == coding::kStoredLineEnd;
      const int spaces = coding::decode(at[1]) & (line_end - 1);  // 0 for a line end
      const int breaks = line_end * (2 + empty);                  // " \r\n", "\r\n" or nothing
      std::memcpy(dst, kEventPatterns[line_end * (1 + empty)], 16);
      if (spaces > 16) {
        std::memset(dst, ' ', static_cast<std::size_t>(spaces));
      }
      dst += spaces + breaks;
      empty = line_end;
      run = at + 2 - line_end;
    }
    const std::uint8_t* const chunk_end = p + size;
    if (run < chunk_end) {
      dst = coding::decode_copy_over(dst, run, static_cast<std::size_t>(chunk_end - run));
      empty = false;
      run = chunk_end;
    }
    out_.commit(dst);
    line_empty_ = empty;
    return run;
  }

  // Takes the text slots that begin in the next block of at most 64 bytes from p, up to last,
  // reading nothing beyond the window's end. Returns where the next block begins, or nullptr
  // when a space run's length byte lies in the next window (its first byte is then at
  // pending_run_).
  const std::uint8_t* block(const std::uint8_t* p, const std::uint8_t* last,
                            const std::uint8_t* end) {
    const std::size_t size = std::min<std::size_t>(coding::kBlockBytes, last - p);
    char* dst = out_.reserve(kBlockOutputBytes);
    bool empty = line_empty_;
    std::uint64_t events = coding::event_mask(p, size);
    const std::uint8_t* run = p;  // the plain characters not yet written begin here
    while (events != 0) {
      const int k = coding::lowest_bit(events);
      events &= events - 1;
      const std::uint8_t* const at = p + k;
      const std::size_t plain = static_cast<std::size_t>(at - run);
      if (plain > 0) {
        dst = coding::decode_copy(dst, run, plain);
        empty = false;
      }
      if (*at == coding::kStoredLineEnd) {
        if (empty) {
          *dst++ = ' ';  // the guide compiler would drop a truly empty line
        }
        *dst++ = '\r';
        *dst++ = '\n';
        empty = true;
        run = at + 1;
        continue;
      }
      if (at + 1 == end) {
        out_.commit(dst);
        line_empty_ = empty;
        pending_run_ = at;
        return nullptr;
      }
      const int spaces = coding::decode(at[1]);
      std::memset(dst, ' ', static_cast<std::size_t>(spaces));
      dst += spaces;
      empty = false;
      run = at + 2;
      events &= ~(std::uint64_t{1} << k << 1);  // the length byte is no event
    }
    const std::uint8_t* const block_end = p + size;
    if (run < block_end) {
      const std::size_t plain = static_cast<std::size_t>(block_end - run);
      dst = coding::decode_copy(dst, run, plain);
      empty = false;
      run = block_end;
    }
    out_.commit(dst);
    line_empty_ = empty;
    return run;
  }

  // Opens the current title, when it is kept, with the object file its target lies in when that
  // is not the file being written; the first kept title opens the line.
  void begin_title() {
    const std::string* name =
        names_.name_of(title_, std::span<const std::int32_t>(targets_.data(), target_count_));
    keep_title_ = name != nullptr;
    if (!keep_title_) {
      return;
    }
    out_.write(line_open_ ? " " : "!seealso: ");
    line_open_ = true;
    if (!name->empty()) {
      out_.write(*name);
      out_.write(".ngo:");
    }
    out_.put('"');
  }
  void end_title() {
    if (keep_title_) {
      out_.put('"');
    }
  }
  static char clean_title_char(int c) {
    return c == '"' ? '\'' : c == '\r' || c == '\n' ? ' ' : static_cast<char>(c);
  }

 public:
  // The clean writer ends a last line that has no line end of its own.
  void end_text() {
    if (kClean && !line_empty_) {
      out_.write("\r\n");
      line_empty_ = true;
    }
  }

 private:
  SeeAlsoNames& names_;
  OutFile& out_;
  bool keep_title_ = false;
  bool line_open_ = false;  // "!seealso: " is written
  bool line_empty_ = true;
  const std::uint8_t* pending_run_ = nullptr;  // a space run across windows, for long_window
  // seealso_addr: a see-also count is one byte, so it holds every target.
  std::array<std::int32_t, 256> targets_;
  std::size_t target_count_ = 0;
  std::size_t title_ = 0;
};

}  // namespace

// A title beyond the see-also count has no target: it lies in no file.
const std::string* RangeNames::name_of(std::size_t k, std::span<const std::int32_t> targets) {
  const int f = k < targets.size() ? files_.file_of(targets[k]) : -1;
  if (f == -1) {
    con_.print(" WARNING - Database error ! ...");
  }
  return f + 1 != opened_count_ ? &names_(f) : &none_;
}

int write_long_entry(Reader& in, SeeAlsoNames& names, OutFile& out, bool clean) {
  if (clean) {
    LongEntrySink<true> sink{names, out};
    const int type = read_long(in, sink);
    sink.end_text();
    return type;
  }
  LongEntrySink<false> sink{names, out};
  return read_long(in, sink);
}

int write_long_entry(RunState& st, const FileLookup& files, FileNames& names, int opened_count,
                     OutFile& out, Console& con) {
  RangeNames range{files, names, opened_count, con};
  return write_long_entry(st.in, range, out);
}

}  // namespace brevix
