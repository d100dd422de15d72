/*
 * Builds a long entry's written text in one growing buffer that is kept from entry to entry:
 * start() resets the counters but not the buffer, window(), text(), spaces() and line_end() append
 * pieces, and begin() puts the style's `first` or `between` and then `open` before each line's
 * first piece. Alongside, first_ collects the current line as plain characters until a line with a
 * non-space character ends, and leading_line() then returns that line. finish() must come last, to
 * close a line left open.
 */
#include "export/long_lines.h"

#include <algorithm>

#include "input/coding.h"

namespace brevix::exporter {

void LongLines::start(const LineStyle& style) {
  style_ = &style;
  size_ = 0;
  lines_ = 0;
  open_ = false;
  first_found_ = false;
  first_.clear();
}

void LongLines::grow(std::size_t n) {
  // Grows to at least what is asked, else by half plus 4096: from capacity 0 with n = 10 it grows
  // to 4096; at capacity 8192 with 8000 used and n = 300, max(8300, 16384) gives 16384.
  const std::size_t capacity = std::max(size_ + n, capacity_ + capacity_ / 2 + 4096);
  auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
  // Only the written bytes move; the rest of the new buffer stays uninitialised.
  if (size_ > 0) {
    std::memcpy(bigger.get(), buf_.get(), size_);
  }
  buf_ = std::move(bigger);
  capacity_ = capacity;
}

const std::uint8_t* LongLines::window(const std::uint8_t* p, const std::uint8_t* last,
                                      const std::uint8_t* end) {
  const TextEncoder& encoder = *style_->encoder;
  while (p < last) {
    const std::size_t n = coding::plain_prefix(p, static_cast<std::size_t>(last - p));
    if (n > 0) {
      begin();
      // Reserves the worst case of the encoding for n bytes; encode_stored returns the end of what
      // it wrote, so the difference is what was added.
      char* const o = room(TextEncoder::kMaxGrowth * n + TextEncoder::kSlack);
      size_ += static_cast<std::size_t>(encoder.encode_stored(o, p, n, coding::kKey) - o);
      // Only while no leading line is found does the current line's decoded text go into first_ as
      // well.
      if (!first_found_) {
        const std::size_t at = first_.size();
        first_.resize(at + n);
        coding::decode_copy(first_.data() + at, p, n);
      }
      p += n;
      if (p == last) {
        break;
      }
    }
    // After a plain prefix comes either a line end or a space-run marker whose next byte holds the
    // run's length.
    if (*p == coding::kStoredLineEnd) {
      line_end();
      ++p;
    } else if (p + 1 < end) {
      spaces(coding::decode(p[1]));
      p += 2;
    } else {
      return p;  // a space run whose length byte lies in the next window
    }
  }
  return p;
}

void LongLines::text(std::string_view chars) {
  begin();
  char* const o = room(TextEncoder::kMaxGrowth * chars.size() + TextEncoder::kSlack);
  size_ += static_cast<std::size_t>(
      style_->encoder->encode_stored(o, reinterpret_cast<const std::uint8_t*>(chars.data()),
                                     chars.size(), 0) -
      o);
  if (!first_found_) {
    first_ += chars;
  }
}

void LongLines::spaces(int n) {
  begin();
  std::memset(room(static_cast<std::size_t>(n)), ' ', static_cast<std::size_t>(n));
  size_ += static_cast<std::size_t>(n);
  if (!first_found_) {
    first_.append(static_cast<std::size_t>(n), ' ');
  }
}

void LongLines::line_end() {
  begin();
  // begin() runs first, so even an empty line gets its separator and opener and is counted.
  put(style_->close);
  open_ = false;
  if (!first_found_) {
    // A line of spaces only is dropped from first_, so the next line starts it afresh.
    first_found_ = first_.find_first_not_of(' ') != std::string::npos;
    if (!first_found_) {
      first_.clear();
    }
  }
}

void LongLines::finish() {
  if (open_) {
    line_end();
  }
}

}  // namespace brevix::exporter
