// The viewer without a terminal: what is on the screen and what each key does. A screen shows
// one entry (a short entry as a list with a highlight bar, a long entry as scrolling text) or why
// none can be shown; screens are kept in a history that Esc walks back. Over a screen lie, at
// most one at a time, the open menu, the see-also pick list, the keys, or the search prompt.
//
//   Model m(guide, source, glyphs, {file_name, base}, 80, 24);
//   m.key(Key::of('m')); m.key({KeyCode::enter});       // what the person does
//   while (m.busy()) m.work();                           // a search, a step at a time
//   m.draw(canvas);                                      // the screen
//
// Sections are read when they are shown. What needs the whole guide (the source file of a
// section, the search, the list a long entry belongs to) waits for the section index, which
// the program builds while the first screen is up and hands over with set_index().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "guide/guide.h"
#include "view/canvas.h"
#include "view/glyphs.h"
#include "view/keys.h"
#include "view/layout.h"
#include "view/search.h"
#include "view/section_index.h"

namespace brevix::view {

// One screen of the history.
struct Screen {
  std::int64_t offset = -1;  // the section shown; negative: a reference that leads nowhere
  int bar = 0;               // a short entry's line under the bar
  int top = 0;               // the first row shown
  std::int64_t list = -1;    // a long entry: the short entry whose line opened it, and the line
  int list_line = -1;
  // What led here, for the frame's title: a menu item (via_menu is its menu's title), a short
  // entry line, a see-also title or a search text; in the guide's bytes.
  enum class Via { start, menu, line, see_also, search } via = Via::start;
  std::string via_text;
  std::string via_menu;
  bool by_search = false;  // opened by a search: the next match replaces it
  std::optional<Match> match;
};

// What the viewer knows of the database beyond the guide itself.
struct ViewOptions {
  std::string file_name;  // the database's file name
  std::string base;       // the base name, from which source files are named
};

class Model {
 public:
  enum class Mode { entry, menu, see_also, help, prompt };
  enum class Outcome { go_on, quit };

  Model(guide::Guide& g, Source source, Glyphs glyphs, ViewOptions options, int cols, int rows);

  Outcome key(const Key& k);
  void mouse(const Mouse& m);
  void resize(int cols, int rows);

  // Whether a search is under way; work() takes it a step further.
  bool busy() const { return search_.has_value() || pending_.has_value(); }
  // Whether the search waits for the section index.
  bool waits_for_index() const { return pending_.has_value(); }
  void work(std::int64_t budget = 8 << 20);
  void set_index(std::unique_ptr<SectionIndex> index);
  const SectionIndex* index() const { return index_.get(); }

  // A message in place of the keys until the next key (the terminal's own notice, say).
  void tell(std::u32string message) { message_ = std::move(message); }

  void draw(Canvas& canvas) const;

  // What is shown, for tests and tools.
  Mode mode() const { return mode_; }
  const Screen& screen() const { return history_.back(); }
  std::size_t depth() const { return history_.size(); }
  const guide::ReadResult& shown() const { return shown_; }
  bool shows_entry() const { return screen().offset >= 0 && shown_.ok(); }
  const std::u32string& message() const { return message_; }
  bool damaged() const;
  int cols() const { return cols_; }
  int rows() const { return rows_; }

 private:
  struct PendingSearch {
    Needle needle;
    Spot from;
    bool forward;
    bool inclusive;
  };
  struct MenuBar {
    int title_width = 0;
    int first = 0;                           // the first menu shown
    std::vector<std::pair<int, int>> spans;  // column and width of each menu shown, from first
    bool more_left = false, more_right = false;
  };
  struct Box {
    int row = 0, col = 0, height = 0, width = 0;
    bool holds(int r, int c) const {
      return r >= row && r < row + height && c >= col && c < col + width;
    }
  };

  // Screens.
  void push(Screen s);
  void load();
  void relayout();
  void back();
  void open_target(std::optional<std::int32_t> target, Screen s, const char* nowhere);
  void open_line(int line);
  void step(int direction);
  bool find_list();
  void keep_bar_visible();
  void clamp_top();
  void scroll(int rows);
  void move_bar(int lines);
  Outcome entry_key(const Key& k);

  // Overlays.
  void open_menu(int m);
  Outcome menu_key(const Key& k);
  void open_menu_item();
  void open_see_also();
  Outcome see_also_key(const Key& k);
  void follow_see_also();
  Outcome prompt_key(const Key& k);
  bool alt_menu(char32_t letter);

  // Search.
  void start_search(Needle needle, Spot from, bool forward, bool inclusive);
  void search_again(bool forward);
  void show_match(const Match& m, const Needle& needle);
  Spot here(bool forward) const;

  // Geometry, shared by drawing and the mouse.
  // The text keeps a column's distance from the frame where the window is wider than the
  // 80 columns that guides were written for.
  int text_col() const { return cols_ >= 82 ? 2 : 1; }
  int text_width() const { return std::max(cols_ - 2 * text_col(), 1); }
  int content_rows() const { return std::max(rows_ - 5, 1); }
  int line_count() const;
  const std::string& line_text(int line) const;
  MenuBar menu_bar() const;
  Box menu_box() const;
  Box see_also_box() const;
  // The lines of the keys: the guide's title and credits, the keys, what could not be read.
  struct HelpRow {
    std::u32string key;
    std::u32string text;
    Role role = Role::menu_item;
  };
  std::vector<HelpRow> help_rows() const;
  Box help_box() const;
  int menu_box_top() const;
  int see_also_top() const;

  // Drawing.
  void draw_menu_bar(Canvas& c) const;
  void draw_entry(Canvas& c) const;
  void draw_status(Canvas& c) const;
  void draw_keys(Canvas& c) const;
  void draw_menu(Canvas& c) const;
  void draw_see_also(Canvas& c) const;
  void draw_help(Canvas& c) const;
  void draw_box(Canvas& c, const Box& b, std::u32string_view title) const;
  std::u32string position() const;
  std::u32string file_label() const;
  std::u32string squeeze(std::string_view bytes) const;

  guide::Guide& g_;
  Source source_;
  Glyphs glyphs_;
  ViewOptions options_;
  int cols_, rows_;

  std::vector<Screen> history_;
  guide::ReadResult shown_;  // the section of the screen on top of the history
  Layout layout_;
  guide::ShortEntry list_;  // the short entry that the shown long entry was opened from
  bool damage_seen_ = false;

  Mode mode_ = Mode::entry;
  int menu_ = 0, item_ = 0;
  int pick_ = 0;
  std::string prompt_;
  std::u32string message_;

  std::unique_ptr<SectionIndex> index_;
  std::optional<PendingSearch> pending_;
  std::optional<Search> search_;
  std::optional<Needle> last_needle_;
};

}  // namespace brevix::view
