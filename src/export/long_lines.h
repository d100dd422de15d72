// A long entry's text as it is read, written at once in a format's style: each line's text
// encoded for the format and framed as it wants, the lines joined. Nothing of the entry is held
// as lines of its own: the reading hands the stored text over a window of the reader's buffer at
// a time (Guide::visit_long_at), and its characters are decoded and encoded in one pass.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "export/utf8_text.h"

namespace brevix::exporter {

// How a format writes the lines of a long entry: `first` before the first line, `between`
// between two lines, each line's text (through the encoder) between `open` and `close`.
struct LineStyle {
  const TextEncoder* encoder = nullptr;
  std::string_view first;
  std::string_view between;
  std::string_view open;
  std::string_view close;
};

class LongLines {
 public:
  // Begins an entry, written in `style` (which must outlive it).
  void start(const LineStyle& style);

  // The reading's visitor. window() takes a window of stored text with the contract of
  // take_text_window() (input/sections.h); text(), spaces() and line_end() take what comes
  // a piece at a time: the text's first byte, a space run across windows, the end of the input.
  const std::uint8_t* window(const std::uint8_t* p, const std::uint8_t* last,
                             const std::uint8_t* end);
  void text(std::string_view chars);
  void spaces(int n);
  void line_end();
  // The entry's end: text behind its last line end is a last line of its own.
  void finish();

  // The lines as written.
  std::string_view written() const { return {buf_.get(), size_}; }
  std::size_t lines() const { return lines_; }
  // The first line with more than spaces, as the guide's bytes; empty when there is none.
  std::string_view leading_line() const {
    return first_found_ ? std::string_view(first_) : std::string_view();
  }

 private:
  // Room for n more bytes behind what is written.
  char* room(std::size_t n) {
    if (n > capacity_ - size_) {
      grow(n);
    }
    return buf_.get() + size_;
  }
  void grow(std::size_t n);
  void put(std::string_view s) {
    if (s.empty()) {
      return;  // also no memcpy from the null pointer of an empty view
    }
    std::memcpy(room(s.size()), s.data(), s.size());
    size_ += s.size();
  }
  void begin() {
    if (!open_) {
      put(lines_++ == 0 ? style_->first : style_->between);
      put(style_->open);
      open_ = true;
    }
  }

  const LineStyle* style_ = nullptr;
  std::unique_ptr<char[]> buf_;  // what is written, kept from entry to entry
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t lines_ = 0;
  bool open_ = false;  // a line has begun and not ended
  bool first_found_ = false;
  std::string first_;  // the current line, until the first line with more than spaces is found
};

}  // namespace brevix::exporter
