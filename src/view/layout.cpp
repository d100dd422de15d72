/*
 * Breaks each line into rows no wider than the width and records the index of each line's first
 * row. A line's rows can then be found directly, and a byte's row by a short walk along those
 * rows.
 */
#include "view/layout.h"

#include <algorithm>
#include <limits>

namespace brevix::view {

void Layout::add(int line, const std::string& text, int width) {
  width = std::max(width, 1);
  first_.push_back(static_cast<int>(rows_.size()));
  const int n =
      static_cast<int>(std::min<std::size_t>(text.size(), std::numeric_limits<int>::max()));
  int start = 0;
  // An empty line still gets one row of length 0, because the loop body runs before start < n is
  // tested.
  do {
    int len = std::min(width, n - start);
    // A break point is looked for only when the row would end mid-word. For example, width 5 on
    // "ab cdefg" cuts after "ab " (cut 3), while "abcdefgh", which has no space, is cut hard at 5.
    if (start + len < n && text[static_cast<std::size_t>(start + len)] != ' ') {
      // Break after the last space that fits, when there is one past the row's first column.
      int cut = len;
      while (cut > 1 && text[static_cast<std::size_t>(start + cut - 1)] != ' ') {
        --cut;
      }
      if (cut > 1) {
        len = cut;
      }
    }
    rows_.push_back({line, start, len});
    start += len;
  } while (start < n);
}

int Layout::first_row(int line) const {
  if (first_.empty()) {
    return 0;
  }
  if (line < 0) {
    return 0;
  }
  if (static_cast<std::size_t>(line) >= first_.size()) {
    return row_count() - 1;
  }
  return first_[static_cast<std::size_t>(line)];
}

int Layout::row_of(int line, int col) const {
  int r = first_row(line);
  while (r + 1 < row_count() && rows_[static_cast<std::size_t>(r) + 1].line == line &&
         rows_[static_cast<std::size_t>(r) + 1].start <= col) {
    ++r;
  }
  return r;
}

}  // namespace brevix::view
