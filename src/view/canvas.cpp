/*
 * Keeps the screen as one vector of cells stored row by row, cols times rows of them. put drops
 * any place off the grid, and write and fill go through put, so callers may pass places that lie
 * partly outside it. paint changes only roles and clips its span to the row. row_text and text
 * read the grid back as UTF-8 text.
 */
#include "view/canvas.h"

#include <algorithm>

#include "view/glyphs.h"

namespace brevix::view {

void Canvas::resize(int cols, int rows) {
  cols_ = std::max(cols, 0);
  rows_ = std::max(rows, 0);
  cells_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_), Cell{});
}

void Canvas::clear(Role role) {
  std::fill(cells_.begin(), cells_.end(), Cell{U' ', role});
}

void Canvas::put(int row, int col, char32_t ch, Role role) {
  if (row >= 0 && row < rows_ && col >= 0 && col < cols_) {
    *cell(row, col) = {ch, role};
  }
}

int Canvas::write(int row, int col, std::u32string_view text, Role role, int max_cols) {
  // The text's length is capped at 2^30 before it becomes an int, and a negative max_cols counts
  // as 0. The returned col + n also counts characters that put dropped at the right edge.
  const int n = std::min<int>(static_cast<int>(std::min<std::size_t>(text.size(), 1 << 30)),
                              std::max(max_cols, 0));
  for (int k = 0; k < n; ++k) {
    put(row, col + k, text[static_cast<std::size_t>(k)], role);
  }
  return col + n;
}

void Canvas::paint(int row, int col, int n, Role role) {
  if (row < 0 || row >= rows_) {
    return;
  }
  for (int c = std::max(col, 0); c < std::min(col + n, cols_); ++c) {
    cell(row, c)->role = role;
  }
}

void Canvas::fill(int row, int col, int n, char32_t ch, Role role) {
  for (int k = 0; k < n; ++k) {
    put(row, col + k, ch, role);
  }
}

std::string Canvas::row_text(int row) const {
  std::u32string s;
  for (int c = 0; c < cols_; ++c) {
    s.push_back(at(row, c).ch);
  }
  while (!s.empty() && s.back() == U' ') {
    s.pop_back();
  }
  return encode_utf8(s);
}

std::string Canvas::text() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) {
    out += row_text(r);
    out += '\n';
  }
  return out;
}

}  // namespace brevix::view
