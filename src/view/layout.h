// An entry's lines laid out into a width: a line that fits takes one row, with its columns as
// they are; a longer one is broken after the last space that fits (or at the width, when no
// space does) and goes on in the rows below. Every byte takes one column.
#pragma once

#include <string>
#include <vector>

namespace brevix::view {

// One row of the screen: which line, and which of its bytes.
struct Row {
  int line = 0;
  int start = 0;
  int length = 0;
};

class Layout {
 public:
  Layout() = default;
  // Lays out lines (each one a string of the guide's bytes) into rows of at most `width`
  // columns (at least one).
  template <class Lines, class Text>
  Layout(const Lines& lines, int width, Text text_of);

  const std::vector<Row>& rows() const { return rows_; }
  int row_count() const { return static_cast<int>(rows_.size()); }
  // The first row of a line (rows of lines that do not exist: the last row).
  int first_row(int line) const;
  // The row that shows a byte of a line.
  int row_of(int line, int col) const;

 private:
  void add(int line, const std::string& text, int width);
  std::vector<Row> rows_;
  std::vector<int> first_;  // the first row of each line
};

template <class Lines, class Text>
Layout::Layout(const Lines& lines, int width, Text text_of) {
  int line = 0;
  for (const auto& l : lines) {
    add(line++, text_of(l), width);
  }
}

}  // namespace brevix::view
