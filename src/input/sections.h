// Section reading: the one sequence of reads for each part of the database. Every pass reads
// through these functions, so every pass consumes the same bytes in the same order and reaches
// each section at the same value of the position counter. A pass sees the fields it needs
// through a sink: a type derived from SectionSink that hides the hooks it wants.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "input/coding.h"
#include "input/layout.h"
#include "input/reader.h"

namespace brevix {

// Hooks called by the section readers; each does nothing unless a derived sink hides it.
struct SectionSink {
  // A sink that sets this takes nothing of a long entry: its text and titles are stepped over
  // without being looked at beyond what their byte count needs.
  static constexpr bool kSkipsLongText = false;

  // Header.
  void title_byte(int /*plain byte*/) {}
  void title_end() {}
  void credit_byte(int /*plain byte*/) {}
  void credit_line_end() {}
  // Menu section.
  void item_target(std::int32_t /*offset*/) {}
  void menu_title_begin() {}
  void menu_title_byte(int /*c*/) {}
  void menu_title_end() {}
  void prompt_begin() {}
  void prompt_byte(int /*c*/) {}
  void prompt_end() {}
  // Short entry: line m begins (line 0 before any text byte, then after every line end).
  void short_line(long /*m*/) {}
  void short_byte(int /*c*/) {}
  void short_chars(std::span<const std::uint8_t> /*coded*/) {}  // plain characters, still coded
  void short_run(int /*spaces*/) {}
  // Long entry.
  void long_byte(int /*c*/) {}
  // Takes the plain characters (neither line end nor space run) at the start of the stored
  // bytes [p, last) and returns where they end. A sink may stop early and is then called again.
  // A sink that takes a whole window of text at once instead defines
  //   const std::uint8_t* long_window(const std::uint8_t* p, const std::uint8_t* last,
  //                                   const std::uint8_t* end)
  // with the contract of take_text_window() below; the per-event long hooks above and below
  // then serve only the text's first byte, a space run across windows and the end of the input.
  const std::uint8_t* long_plain(const std::uint8_t* p, const std::uint8_t* last) {
    return p + plain_prefix(p, static_cast<std::size_t>(last - p));
  }
  void long_run(int /*spaces*/) {}
  void long_line_end() {}
  void seealso_begin(int /*count*/) {}
  void seealso_target(std::int32_t /*offset*/) {}
  void titles_begin() {}
  void title_char(int /*c*/) {}
  void title_next() {}
  void titles_end() {}
};

// A sink that takes nothing at all.
struct SkipSink : SectionSink {
  static constexpr bool kSkipsLongText = true;
};

/*! read_header() : consumes the 378 plain header bytes from offset 0 without decoding them and
 *  sets i to 377, the header's last offset. Delivers the title bytes and the credit lines'
 *  bytes, zero bytes included; a byte past the end of the input is not delivered. */
template <class Sink>
void read_header(Reader& in, Sink& sink) {
  for (int k = 0; k < kHeaderLeadBytes; ++k) {
    in.get_raw();
  }
  for (int k = 0; k < kTitleBytes; ++k) {
    int c = in.get_raw();
    if (c >= 0) {
      sink.title_byte(c);
    }
  }
  sink.title_end();
  for (int line = 0; line < kCreditLines; ++line) {
    for (int k = 0; k < kCreditLineBytes; ++k) {
      int c = in.get_raw();
      if (c >= 0) {
        sink.credit_byte(c);
      }
    }
    sink.credit_line_end();
  }
  in.i = kHeaderLast;
}

/*! read_string() : reads a menu title or prompt: decoded bytes up to and including a NUL, or up
 *  to a read that finds the end of the input, which delivers no character. A string that begins
 *  when the input has already ended still makes its one read. */
template <class Put>
void read_string(Reader& in, Put put) {
  for (;;) {
    int c = in.get_cvt();
    if (c == 0 || in.eof()) {
      return;
    }
    put(c);
  }
}

/*! read_menu() : consumes a menu section whose type byte has been read. Delivers each item
 *  target, the menu title and the item prompts; a count n gives n - 1 items (none for 0 and 1).
 *  @return the next section's type byte. */
template <class Sink>
int read_menu(Reader& in, Sink& sink) {
  in.get_n(3);
  const int n = in.get_2num();
  in.get_n(20);
  for (int k = 1; k < n; ++k) {
    sink.item_target(in.get_4addr());
  }
  in.get_n(8L * n);
  sink.menu_title_begin();
  read_string(in, [&](int c) { sink.menu_title_byte(c); });
  sink.menu_title_end();
  for (int k = 1; k < n; ++k) {
    sink.prompt_begin();
    read_string(in, [&](int c) { sink.prompt_byte(c); });
    sink.prompt_end();
  }
  in.get_n(1);
  return in.get_cvt();
}

/*! take_text_window() : takes the text slots in [p, last) out of a window of stored bytes that
 *  ends at `end` (last <= end); p is where a slot begins. A space run at last - 1 takes its
 *  length byte at last when that lies in the window.
 *  @return where the taken slots end: at or behind last, or at end - 1 when the window ends in
 *  the first byte of a space run, whose length byte lies in the next window. */
template <class Sink>
const std::uint8_t* take_text_window(Sink& sink, const std::uint8_t* p, const std::uint8_t* last,
                                     const std::uint8_t* end) {
  if constexpr (Sink::kSkipsLongText) {
    // Nothing is looked at but whether a space run reaches beyond last.
    if (!coding::ends_in_space_run(p, last)) {
      return last;
    }
    return last < end ? last + 1 : last - 1;
  } else if constexpr (requires { sink.long_window(p, last, end); }) {
    return sink.long_window(p, last, end);
  } else {
    while (p < last) {
      p = sink.long_plain(p, last);
      if (p == last) {
        break;
      }
      if (*p == coding::kStoredLineEnd) {
        sink.long_line_end();
        ++p;
      } else if (*p != coding::kStoredSpaceRun) {
        continue;  // the sink stopped before a character
      } else if (p + 1 < end) {
        sink.long_run(coding::decode(p[1]));
        p += 2;
      } else {
        return p;
      }
    }
    return p;
  }
}

/*! walk_text() : the one walk over a text's stored bytes, for short and long texts alike: from
 *  slot b (bytes taken so far) up to `text` bytes, a window of the reader's buffer at a time.
 *  window(p, last, end) takes the slots of a window as take_text_window() does; one(c) takes a
 *  slot whose first byte c was read one at a time (at the end of the input, and for a space run
 *  whose length byte lies in the next window) and returns how many more bytes it read.
 *  @return the bytes taken, at least `text`. */
template <class Window, class One>
long walk_text(Reader& in, long b, long text, Window window, One one) {
  while (b < text) {
    const auto buffered = in.buffered();
    if (buffered.empty()) {
      // The end of the input: every further read yields the end-of-input value, a character.
      b += 1 + one(in.get_cvt());
      continue;
    }
    const std::uint8_t* const start = buffered.data();
    const std::uint8_t* const end = start + buffered.size();
    const std::uint8_t* const last = start + std::min<long>(text - b, end - start);
    const std::uint8_t* const p = window(start, last, end);
    b += p - start;
    in.consume(static_cast<std::size_t>(p - start));
    if (p < last) {
      // A space run whose length byte lies in the next buffer.
      b += 1 + one(in.get_cvt());
    }
  }
  return b;
}

/*! read_text() : takes a long text of `text` bytes whose first byte c has been read: every NUL
 *  ends a line, 0xFF n is a run of n spaces (its length byte may lie behind the text), anything
 *  else is a character. A sink that skips long text steps over it, consuming the same bytes.
 *  @return the byte that follows the text. */
template <class Sink>
int read_text(Reader& in, int c, long text, Sink& sink) {
  if (text <= 0) {
    return c;
  }
  const auto one = [&](int first) -> long {
    if (first == kLineEnd) {
      sink.long_line_end();
    } else if (first == kSpaceRun) {
      sink.long_run(in.get_cvt());
      return 1;
    } else {
      sink.long_byte(first);
    }
    return 0;
  };
  const auto window = [&](const std::uint8_t* p, const std::uint8_t* last,
                          const std::uint8_t* end) { return take_text_window(sink, p, last, end); };
  walk_text(in, 1 + one(c), text, window, one);
  return in.get_cvt();
}

/*! take_short_window() : takes the slots of a short text in [p, last) out of a window that ends
 *  at `end`, as take_text_window() does: the block scan finds the line ends and space runs, and
 *  the plain characters between them go to the sink as runs. line counts the lines begun. */
template <class Sink>
const std::uint8_t* take_short_window(Sink& sink, long& line, const std::uint8_t* p,
                                      const std::uint8_t* last, const std::uint8_t* end) {
  while (p < last) {
    const std::size_t size = std::min<std::size_t>(coding::kBlockBytes, last - p);
    // A whole block's mask where the window holds it, also when the text ends inside it.
    std::uint64_t events =
        end - p >= static_cast<std::ptrdiff_t>(coding::kBlockBytes)
            ? coding::event_mask64(p) & (~std::uint64_t{0} >> (coding::kBlockBytes - size))
            : coding::event_mask(p, size);
    const std::uint8_t* run = p;  // the plain characters not yet taken begin here
    while (events != 0) {
      const int k = coding::lowest_bit(events);
      events &= events - 1;
      const std::uint8_t* const at = p + k;
      if (at > run) {
        sink.short_chars({run, at});
      }
      if (*at == coding::kStoredLineEnd) {
        sink.short_line(++line);
        run = at + 1;
        continue;
      }
      if (at + 1 == end) {
        return at;
      }
      sink.short_run(coding::decode(at[1]));
      run = at + 2;
      events &= ~(std::uint64_t{1} << k << 1);  // the length byte is no event
    }
    const std::uint8_t* const block_end = p + size;
    if (run < block_end) {
      sink.short_chars({run, block_end});
      run = block_end;
    }
    p = run;
  }
  return p;
}

/*! read_short() : consumes a short entry whose type byte has been read. The line targets go into
 *  line_addr (resized to the line count). Line m begins with short_line(m): line 0 right after
 *  the first text byte is read, every later line at the NUL that ends the one before. Plain
 *  characters come as short_chars() runs (and short_byte() one at a time at the end of the
 *  input). The last byte of the body is read and not taken.
 *  @return the next section's type byte. */
template <class Sink>
int read_short(Reader& in, std::vector<std::int32_t>& line_addr, Sink& sink) {
  in.get_n(1);
  const long size = in.get_2num();
  const long line_count = in.get_2num();
  in.get_n(20);
  line_addr.resize(static_cast<std::size_t>(line_count));
  for (auto& target : line_addr) {
    in.get_n(2);
    target = in.get_4addr();
  }
  const int c = in.get_cvt();
  long line = 0;
  sink.short_line(line);
  const long first = kLineItemBytes * line_count;
  if (first < size - 1) {
    const auto one = [&](int byte) -> long {
      if (byte == kLineEnd) {
        sink.short_line(++line);
      } else if (byte == kSpaceRun) {
        sink.short_run(in.get_cvt());
        return 1;
      } else {
        sink.short_byte(byte);
      }
      return 0;
    };
    const auto window = [&](const std::uint8_t* p, const std::uint8_t* last,
                            const std::uint8_t* end) {
      return take_short_window(sink, line, p, last, end);
    };
    walk_text(in, first + 1 + one(c), size - 1, window, one);
    in.get_cvt();  // the body's last byte
  }
  return in.get_cvt();
}

/*! read_long() : consumes a long entry whose type byte has been read: the text, then the
 *  see-also block when the text length differs from the body size. A see-also count of 0 takes
 *  3 bytes whatever the body size says. The titles take S - T - 4c - 3 bytes when that is
 *  positive and none otherwise; their last byte (the NUL of the last title) is not taken.
 *  @return the next section's type byte. */
template <class Sink>
int read_long(Reader& in, Sink& sink) {
  in.get_n(1);
  const long size = in.get_2num();
  in.get_n(2);
  long text = in.get_2num();
  if (text == 0) {
    text = size;  // no see-also block: the text fills the body
  }
  in.get_n(18);
  int c = in.get_cvt();
  c = read_text(in, c, text, sink);
  if (size == text) {
    return c;
  }
  const int count = c;
  in.get_n(1);
  sink.seealso_begin(count);
  if (count == 0) {
    in.get_n(1);
    return in.get_cvt();
  }
  for (int k = 0; k < count; ++k) {
    sink.seealso_target(in.get_4addr());
  }
  const long title_bytes = size - text - 4L * count - 3;
  sink.titles_begin();
  if constexpr (Sink::kSkipsLongText) {
    in.get_n(title_bytes);
  } else if (title_bytes > 0) {
    c = in.get_cvt();
    for (long k = 1; k < title_bytes; ++k) {
      if (c == kLineEnd) {
        sink.title_next();
      } else {
        sink.title_char(c);
      }
      c = in.get_cvt();
    }
  }
  sink.titles_end();
  in.get_n(1);
  return in.get_cvt();
}

}  // namespace brevix
