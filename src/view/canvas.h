// The screen as the viewer draws it, before any terminal sees it: a grid of characters, each
// with the role it plays (menu bar, highlight bar, a match, ...). The terminal turns roles into
// colours; tests read the grid as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brevix::view {

enum class Role : std::uint8_t {
  text,           // an entry's text
  menu_bar,       // the bar across the top
  menu_title,     // the guide's title in the bar
  menu_open,      // the menu whose items are shown
  menu_item,      // an item of the open menu, a line of a pick list
  menu_selected,  // the item under the bar in a menu or pick list
  frame,          // the frame around the entry
  frame_title,    // what led to the entry, in the frame
  bar,            // the short entry line under the highlight bar
  match,          // the text a search found
  status,         // the status line
  notice,         // a warning in the status line (a damaged guide)
  keys,           // the line of keys
  key_name,       // a key's name in it
  message,        // a message in place of the keys
  fault,          // why a part of the guide cannot be shown
  dim,            // a line that leads nowhere, in a pick list
};

struct Cell {
  char32_t ch = U' ';
  Role role = Role::text;
  bool operator==(const Cell&) const = default;
};

class Canvas {
 public:
  Canvas(int cols = 0, int rows = 0) { resize(cols, rows); }
  void resize(int cols, int rows);

  int cols() const { return cols_; }
  int rows() const { return rows_; }

  // Every cell a space of the role.
  void clear(Role role = Role::text);
  // A character at a place; nothing outside the grid.
  void put(int row, int col, char32_t ch, Role role);
  // Characters from a place on, at most max_cols of them (and never beyond the right edge);
  // returns the column behind the last one written.
  int write(int row, int col, std::u32string_view text, Role role, int max_cols = 1 << 30);
  // A row of cells from col to col + n - 1 set to the role, their characters kept.
  void paint(int row, int col, int n, Role role);
  // Fills cells from col to col + n - 1 with a character.
  void fill(int row, int col, int n, char32_t ch, Role role);

  const Cell& at(int row, int col) const {
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
                  static_cast<std::size_t>(col)];
  }
  // A row's characters in UTF-8, trailing spaces removed.
  std::string row_text(int row) const;
  // Every row, one a line.
  std::string text() const;

 private:
  Cell* cell(int row, int col) {
    return &cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
                   static_cast<std::size_t>(col)];
  }
  int cols_ = 0;
  int rows_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace brevix::view
