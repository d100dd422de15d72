// How the model draws its screen: the menu bar on the top row, the entry in a frame below it, the
// status line and the line of keys at the bottom, and over them the open menu, the see-also
// pick list or the keys.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "guide/naming.h"
#include "view/model.h"

namespace brevix::view {

namespace {

// The widest a menu's title or the guide's title gets in the menu bar.
constexpr int kMenuTitleWidth = 24;

// Each character of the decimal string is an ASCII digit or '-', so widening it one char at a time
// gives the same digits as UTF-32.
std::u32string number(long long n) {
  const std::string s = std::to_string(n);
  return std::u32string(s.begin(), s.end());
}

// At most `width` characters of a text; a longer one ends in an ellipsis.
std::u32string fit(std::u32string s, int width, const Glyphs& glyphs) {
  // A width of 0 or less yields an empty text, even for an empty input.
  if (width <= 0) {
    return {};
  }
  if (static_cast<int>(s.size()) <= width) {
    return s;
  }
  // The cut keeps exactly width characters and turns the last of them into the ellipsis glyph:
  // "abcdef" at width 4 becomes "abc" plus the ellipsis, still 4 wide.
  s.resize(static_cast<std::size_t>(width));
  s.back() = glyphs.utf8() ? U'\u2026' : U'~';
  return s;
}

}  // namespace

// Only the ' ' byte collapses: leading spaces go, each run of spaces becomes one, and trailing
// spaces go, so "  a   b " becomes "a b". Other bytes pass through unchanged. The result is then
// converted by glyphs_.text.
std::u32string Model::squeeze(std::string_view bytes) const {
  std::string out;
  for (char c : bytes) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) {
      continue;
    }
    out.push_back(c);
  }
  while (!out.empty() && out.back() == ' ') {
    out.pop_back();
  }
  return glyphs_.text(out);
}

Model::MenuBar Model::menu_bar() const {
  MenuBar b;
  const std::string& title = g_.title().empty() ? options_.file_name : g_.title();
  // The title gets its squeezed length, capped at a third of the screen clamped to 10..48. With 80
  // columns the cap is 26, and the first menu starts at column 1 + 26 + 2 = 29.
  b.title_width = std::min<int>(static_cast<int>(squeeze(title).size()),
                                std::clamp(cols_ / 3, 10, kMenuTitleWidth * 2));
  const int start = 1 + b.title_width + 2;
  const auto& menus = g_.menus();
  const int count = static_cast<int>(menus.size());
  std::vector<int> widths;
  for (const auto& m : menus) {
    // Each menu's span is its squeezed title, capped at 24, plus one space on each side.
    widths.push_back(std::min<int>(static_cast<int>(squeeze(m.title).size()), kMenuTitleWidth) + 2);
  }
  // The selected menu is always shown: the menus before it scroll out at the left.
  const int selected = mode_ == Mode::menu ? std::clamp(menu_, 0, std::max(count - 1, 0)) : 0;
  // Tests whether the menus from first up to the selected one fit before the last column. The
  // one-column left marker is counted when first > 0.
  const auto fits = [&](int first) {
    int x = start + (first > 0 ? 1 : 0);
    for (int m = first; m <= selected && m < count; ++m) {
      x += widths[static_cast<std::size_t>(m)];
    }
    return x <= cols_ - 1;
  };
  // The scroll stops at the selected menu, even when that menu alone does not fit.
  while (b.first < selected && !fits(b.first)) {
    ++b.first;
  }
  b.more_left = b.first > 0;
  int x = start + (b.more_left ? 1 : 0);
  for (int m = b.first; m < count; ++m) {
    const int w = widths[static_cast<std::size_t>(m)];
    // The last column is kept free for the right marker only when more menus follow this one.
    const int room = cols_ - (m + 1 < count ? 1 : 0);
    // The first visible menu is always placed. A later one that would overrun ends the bar and
    // sets more_right; the canvas clips whatever overruns.
    if (x + w > room && m != b.first) {
      b.more_right = true;
      break;
    }
    b.spans.push_back({x, w});
    x += w;
  }
  return b;
}

// The width is the widest squeezed prompt, at least 10, plus 4 for borders and margins, capped at
// the screen width. The height is the item count (at least 1) plus the two borders, capped at
// max(rows_ - 3, 3). menu_ must index an existing menu.
Model::Box Model::menu_box() const {
  Box b;
  const auto& items = g_.menus()[static_cast<std::size_t>(menu_)].items;
  int widest = 10;
  for (const auto& item : items) {
    widest = std::max(widest, static_cast<int>(squeeze(item.prompt).size()));
  }
  b.width = std::min(widest + 4, std::max(cols_, 1));
  b.height = std::min(std::max(static_cast<int>(items.size()), 1) + 2, std::max(rows_ - 3, 3));
  b.row = 1;
  const MenuBar bar = menu_bar();
  const int k = menu_ - bar.first;
  // The box's left border sits one column left of its menu's span, so the prompts start under the
  // title's first letter. If the menu is scrolled out of the bar, the box starts at column 0.
  // Either way the box is then pulled left to fit on the screen, but never past column 0.
  b.col = k >= 0 && k < static_cast<int>(bar.spans.size())
              ? bar.spans[static_cast<std::size_t>(k)].first - 1
              : 0;
  b.col = std::max(std::min(b.col, cols_ - b.width), 0);
  return b;
}

int Model::menu_box_top() const {
  const int inner = std::max(menu_box().height - 2, 1);
  // The first item shown is chosen so that item_ lands on the last inner row once it passes the
  // box's end. With 5 inner rows and item_ 7, top is 3 and the box shows items 3 to 7.
  return std::max(item_ - inner + 1, 0);
}

Model::Box Model::see_also_box() const {
  Box b;
  const auto& titles = shown_.section.long_entry().seealso;
  int widest = 16;
  for (const auto& t : titles) {
    widest = std::max(widest,
                      static_cast<int>(squeeze(t.title).size()) +
                          (t.target ? 0 : static_cast<int>(glyphs_.ui(" (leads nowhere)").size())));
  }
  b.width = std::min(widest + 4, std::max(cols_ - 2, 1));
  b.height = std::min(static_cast<int>(titles.size()) + 2, content_rows() + 2);
  // The box is centred vertically on the entry's frame, which starts at row 1 and spans
  // content_rows() + 2 rows. Its height is capped to that span.
  b.row = 1 + std::max((content_rows() + 2 - b.height) / 2, 0);
  b.col = std::max((cols_ - b.width) / 2, 0);
  return b;
}

int Model::see_also_top() const {
  const int inner = std::max(see_also_box().height - 2, 1);
  return std::max(pick_ - inner + 1, 0);
}

namespace {

// One line of the keys box, giving its keys once with arrow glyphs and once in plain ASCII.
// glyphs_.pick chooses between them.
struct HelpLine {
  const char* keys_utf8;
  const char* keys_ascii;
  const char* what;
};

constexpr HelpLine kHelp[] = {
    {"\u2191 \u2193  PgUp PgDn  Home End", "Up Down  PgUp PgDn  Home End",
     "move the bar, scroll the text"},
    {"Enter", "Enter", "open the line's entry, the menu item"},
    {"Esc  Backspace", "Esc  Backspace", "go back the way you came"},
    {"-  +  \u2190 \u2192", "-  +  Left Right", "previous, next entry of the list"},
    {"s  Tab", "s  Tab", "the see-also references"},
    {"m  F10  Alt+letter", "m  F10  Alt+letter", "the menus"},
    {"/  n  N", "/  n  N", "search, next match, previous match"},
    {"mouse", "mouse", "click a line (again: open it), wheel"},
    {"?  F1", "?  F1", "these keys"},
    {"q", "q", "quit"},
};
// The column, counted from a key's start, at which its description begins.
constexpr int kHelpKeyWidth = 30;

}  // namespace

std::vector<Model::HelpRow> Model::help_rows() const {
  std::vector<HelpRow> rows;
  const std::string& title = g_.title().empty() ? options_.file_name : g_.title();
  // The rows are, in order: the title, each non-empty credit, a blank row, one row per kHelp line,
  // and, for a damaged guide, the damage list. A row with an empty key is drawn as text alone.
  rows.push_back({{}, squeeze(title), Role::key_name});
  for (const std::string& credit : g_.credits()) {
    if (!squeeze(credit).empty()) {
      rows.push_back({{}, squeeze(credit), Role::menu_item});
    }
  }
  rows.push_back({});
  for (const auto& h : kHelp) {
    rows.push_back({glyphs_.pick(h.keys_utf8, h.keys_ascii), glyphs_.ui(h.what), Role::menu_item});
  }
  if (damaged()) {
    rows.push_back({});
    rows.push_back({{}, glyphs_.ui("Parts of this guide could not be read:"), Role::key_name});
    constexpr std::size_t kShown = 5;
    if (index_) {
      const auto& damage = index_->damage();
      // At most five damaged places are listed by byte offset. Any further ones are summed up from
      // damage_count() in a single row.
      for (std::size_t k = 0; k < damage.size() && k < kShown; ++k) {
        rows.push_back({{},
                        glyphs_.ui("byte ") + number(damage[k].offset) + glyphs_.ui(": ") +
                            glyphs_.ui(damage[k].why),
                        Role::menu_item});
      }
      if (index_->damage_count() > kShown) {
        rows.push_back({{},
                        glyphs_.ui("\u2026 and ") +
                            number(static_cast<long long>(index_->damage_count() - kShown)) +
                            glyphs_.ui(" more"),
                        Role::menu_item});
      }
    } else {
      rows.push_back({{}, glyphs_.ui("(the whole guide is still being read)"), Role::menu_item});
    }
  }
  return rows;
}

Model::Box Model::help_box() const {
  Box b;
  int widest = 0;
  const std::vector<HelpRow> rows = help_rows();
  for (const HelpRow& h : rows) {
    // A key row reserves kHelpKeyWidth columns before its text; a text-only row needs only its
    // text.
    widest =
        std::max(widest, (h.key.empty() ? 0 : kHelpKeyWidth) + static_cast<int>(h.text.size()));
  }
  b.width = std::min(widest + 4, std::max(cols_, 1));
  // Four rows more than the content: the two borders plus the blank row that draw_help leaves
  // under the top border and above the bottom one. The box is capped at rows_ - 1 and centred.
  b.height = std::min(static_cast<int>(rows.size()) + 4, std::max(rows_ - 1, 1));
  b.row = std::max((rows_ - b.height) / 2, 0);
  b.col = std::max((cols_ - b.width) / 2, 0);
  return b;
}

std::u32string Model::file_label() const {
  // While no index exists, the label is only an ellipsis. Once the index exists, a negative screen
  // offset, or one that file_of places in no file, gets "no source file".
  if (!index_) {
    return glyphs_.ui("\u2026");
  }
  const int f = index_->file_of(screen().offset);
  if (screen().offset < 0 || f < 0) {
    return glyphs_.ui("no source file");
  }
  const std::string name = make_fn(options_.base, f);
  // Each byte of the made name becomes one character.
  return std::u32string(name.begin(), name.end());
}

std::u32string Model::position() const {
  const Screen& s = screen();
  // A screen without an entry shows its byte offset, or nothing when the offset is negative. A
  // short entry shows the bar's 1-based line out of the total.
  if (!shows_entry()) {
    return s.offset < 0 ? std::u32string() : glyphs_.ui("byte ") + number(s.offset);
  }
  const int lines = line_count();
  if (shown_.section.is_short()) {
    return glyphs_.ui("line ") + number(s.bar + 1) + glyphs_.ui(" of ") + number(lines);
  }
  std::u32string out;
  if (s.list >= 0) {
    int k = 0, count = 0;
    for (std::size_t j = 0; j < list_.lines.size(); ++j) {
      if (list_.lines[j].target && *list_.lines[j].target >= 0) {
        ++count;
        if (static_cast<int>(j) <= s.list_line) {
          k = count;
        }
      }
    }
    out = glyphs_.ui("entry ") + number(k) + glyphs_.ui(" of ") + number(count) +
          glyphs_.ui(" \u00B7 ");
  }
  // When every layout row fits, the total line count is enough.
  if (layout_.row_count() <= content_rows()) {
    return out + number(lines) + glyphs_.ui(lines == 1 ? " line" : " lines");
  }
  const auto& rows = layout_.rows();
  // Layout rows are wrapped pieces of text lines, so the shown range maps the first and last
  // visible rows back to their 1-based lines. With top 10, 20 content rows and 25 rows in all,
  // rows 10 to 24 are the ones mapped.
  const int first = rows[static_cast<std::size_t>(s.top)].line + 1;
  const int last =
      rows[static_cast<std::size_t>(std::min(s.top + content_rows(), layout_.row_count()) - 1)]
          .line +
      1;
  return out + glyphs_.ui("lines ") + number(first) + glyphs_.pick("\u2013", "-") + number(last) +
         glyphs_.ui(" of ") + number(lines);
}

void Model::draw(Canvas& c) const {
  c.resize(cols_, rows_);
  // Every cell is reset first. The overlay for the current mode comes after the base layers, so it
  // covers them.
  c.clear();
  draw_entry(c);
  draw_menu_bar(c);
  draw_status(c);
  draw_keys(c);
  switch (mode_) {
    case Mode::menu:
      draw_menu(c);
      break;
    case Mode::see_also:
      draw_see_also(c);
      break;
    case Mode::help:
      draw_help(c);
      break;
    default:
      break;
  }
}

void Model::draw_menu_bar(Canvas& c) const {
  c.fill(0, 0, cols_, U' ', Role::menu_bar);
  const MenuBar bar = menu_bar();
  const std::string& title = g_.title().empty() ? options_.file_name : g_.title();
  c.write(0, 1, fit(squeeze(title), bar.title_width, glyphs_), Role::menu_title);
  if (bar.more_left) {
    // The left marker goes in the column just before the first visible menu's span.
    c.put(0, bar.spans.empty() ? 0 : bar.spans[0].first - 1, glyphs_.more_left(), Role::menu_bar);
  }
  const auto& menus = g_.menus();
  for (std::size_t k = 0; k < bar.spans.size(); ++k) {
    const auto [col, width] = bar.spans[k];
    const int m = bar.first + static_cast<int>(k);
    // A menu is drawn as open only while the menu mode is active.
    const Role role = mode_ == Mode::menu && m == menu_ ? Role::menu_open : Role::menu_bar;
    c.fill(0, col, width, U' ', role);
    c.write(0, col + 1, fit(squeeze(menus[static_cast<std::size_t>(m)].title), width - 2, glyphs_),
            role);
  }
  if (bar.more_right) {
    c.put(0, cols_ - 1, glyphs_.more_right(), Role::menu_bar);
  }
}

void Model::draw_entry(Canvas& c) const {
  const Screen& s = screen();
  const int h = content_rows();
  // The frame takes row 1 through row 2 + h; the entry's rows lie between, from row 2 to row 1 +
  // h.
  const int bottom = 2 + h;
  // The frame.
  c.put(1, 0, glyphs_.top_left(), Role::frame);
  c.fill(1, 1, cols_ - 2, glyphs_.horizontal(), Role::frame);
  c.put(1, cols_ - 1, glyphs_.top_right(), Role::frame);
  for (int r = 2; r < bottom; ++r) {
    c.put(r, 0, glyphs_.vertical(), Role::frame);
    c.put(r, cols_ - 1, glyphs_.vertical(), Role::frame);
  }
  c.put(bottom, 0, glyphs_.bottom_left(), Role::frame);
  c.fill(bottom, 1, cols_ - 2, glyphs_.horizontal(), Role::frame);
  c.put(bottom, cols_ - 1, glyphs_.bottom_right(), Role::frame);

  std::u32string via;
  // The frame title tells how the screen was reached. The search text goes through glyphs_.text
  // rather than squeeze, so its spaces stay as typed.
  switch (s.via) {
    case Screen::Via::menu:
      via = squeeze(s.via_menu) + glyphs_.pick(" \u203A ", " > ") + squeeze(s.via_text);
      break;
    case Screen::Via::line:
      via = squeeze(s.via_text);
      break;
    case Screen::Via::see_also:
      via = glyphs_.ui("See also: ") + squeeze(s.via_text);
      break;
    case Screen::Via::search:
      via = glyphs_.ui("Search: ") + glyphs_.text(s.via_text);
      break;
    case Screen::Via::start:
      break;
  }
  if (!via.empty()) {
    // The title is padded with a space on each side and limited to cols_ - 4 from column 2, so the
    // frame's corners stay visible.
    c.write(1, 2, U" " + fit(via, cols_ - 6, glyphs_) + U" ", Role::frame_title, cols_ - 4);
  }

  if (!shows_entry()) {
    std::u32string why;
    // A negative offset means either an empty guide or a reference with no target. It counts as an
    // empty guide only when the first entry lies at or beyond the end and this is the only screen
    // in the history.
    if (s.offset < 0) {
      why = glyphs_.ui(g_.first_entry() >= g_.length() && history_.size() == 1
                           ? "This guide holds no entries."
                           : "This reference leads nowhere.");
    } else {
      why = glyphs_.ui("Byte ") + number(s.offset) + glyphs_.ui(": ") +
            glyphs_.ui(guide::describe(shown_.fault)) + U'.';
    }
    c.write(2, 2, glyphs_.ui("Nothing can be shown here."), Role::fault, cols_ - 4);
    c.write(3, 2, why, Role::fault, cols_ - 4);
    return;
  }

  const bool is_short = shown_.section.is_short();
  const auto& rows = layout_.rows();
  // Each layout row shows the slice [start, start + length) of its line's bytes. On a short entry
  // every row of the bar's line gets the bar role across the full frame width.
  for (int r = 0; r < h; ++r) {
    const int row = s.top + r;
    if (row >= layout_.row_count()) {
      break;
    }
    const Row& lr = rows[static_cast<std::size_t>(row)];
    const std::string& text = line_text(lr.line);
    const bool on_bar = is_short && lr.line == s.bar;
    if (on_bar) {
      c.fill(2 + r, 1, cols_ - 2, U' ', Role::bar);
    }
    c.write(2 + r, text_col(),
            glyphs_.text(std::string_view(text).substr(static_cast<std::size_t>(lr.start),
                                                       static_cast<std::size_t>(lr.length))),
            on_bar ? Role::bar : Role::text, text_width());
    // The match's span on its line is clipped to this row's slice. For a match at column 78 of
    // length 6, a row holding columns 0 to 79 paints columns 78 and 79. The next row, starting at
    // 80, paints its first two columns.
    if (s.match && s.match->at.line == lr.line) {
      const int a = std::max(s.match->at.col, lr.start);
      const int b = std::min(s.match->at.col + s.match->length, lr.start + lr.length);
      if (a < b) {
        c.paint(2 + r, text_col() + a - lr.start, b - a, Role::match);
      }
    }
  }
  // A long entry's see-also titles are listed on the frame's bottom border.
  if (!is_short && !shown_.section.long_entry().seealso.empty()) {
    std::u32string line = glyphs_.ui("See also: ");
    const auto& titles = shown_.section.long_entry().seealso;
    for (std::size_t k = 0; k < titles.size(); ++k) {
      if (k > 0) {
        line += glyphs_.pick(" \u00B7 ", " - ");
      }
      line += squeeze(titles[k].title);
    }
    c.write(bottom, 2, U" " + fit(line, cols_ - 6, glyphs_) + U" ", Role::frame_title, cols_ - 4);
  }
}

void Model::draw_status(Canvas& c) const {
  const int row = rows_ - 2;
  c.fill(row, 0, cols_, U' ', Role::status);
  std::u32string notice;
  if (damaged()) {
    notice = glyphs_.ui(" damaged guide");
    if (index_ && index_->damage_count() > 0) {
      const std::size_t n = index_->damage_count();
      notice += glyphs_.ui(": ") + number(static_cast<long long>(n)) +
                glyphs_.ui(n == 1 ? " part unreadable " : " parts unreadable ");
    } else {
      notice += U' ';
    }
  }
  // Without a notice, notice_col is cols_, so the left text may use all but the last column. With
  // one, the left text stops a column before it.
  const int notice_col = cols_ - static_cast<int>(notice.size());
  const std::u32string bar = glyphs_.pick(" \u2502 ", " | ");
  const std::string& title = g_.title().empty() ? options_.file_name : g_.title();
  std::u32string left =
      U" " + fit(squeeze(title), std::max(cols_ / 3, 10), glyphs_) + bar + file_label();
  const std::u32string where = position();
  if (!where.empty()) {
    left += bar + where;
  }
  // The title is cut to a third of the screen, at least 10 columns, ahead of the file label and
  // the position.
  c.write(row, 0, left, Role::status, std::max(notice_col - 1, 0));
  if (!notice.empty()) {
    c.write(row, std::max(notice_col, 0), notice, Role::notice);
  }
}

void Model::draw_keys(Canvas& c) const {
  const int row = rows_ - 1;
  c.fill(row, 0, cols_, U' ', Role::keys);
  if (mode_ == Mode::prompt) {
    const int col = c.write(row, 1, glyphs_.ui("Search: "), Role::key_name);
    std::u32string typed = glyphs_.text(prompt_);
    // The end of a long text stays in sight.
    const int room = std::max(cols_ - col - 2, 1);
    if (static_cast<int>(typed.size()) > room) {
      typed = typed.substr(typed.size() - static_cast<std::size_t>(room));
    }
    const int end = c.write(row, col, typed, Role::keys);
    c.put(row, end, U' ', Role::bar);
    if (!message_.empty()) {
      c.write(row, end + 3, message_, Role::message);
    }
    return;
  }
  if (pending_ || search_) {
    // A running search takes precedence over a pending one. Its progress is scaled by 100 and
    // truncated to a whole percent.
    const Needle& needle = search_ ? search_->needle() : pending_->needle;
    std::u32string line =
        glyphs_.ui(" Searching for \"") + glyphs_.text(needle.text()) + glyphs_.ui("\"\u2026 ");
    if (search_) {
      line += number(static_cast<long long>(search_->progress() * 100)) + glyphs_.ui(" %");
    } else {
      line += glyphs_.ui("(reading the guide first)");
    }
    line += glyphs_.ui("   Esc stops");
    c.write(row, 0, line, Role::message);
    return;
  }
  // A message replaces the whole key line.
  if (!message_.empty()) {
    c.write(row, 0, U" " + message_, Role::message);
    return;
  }
  std::vector<std::pair<std::u32string, std::u32string>> keys;
  const auto add = [&](std::u32string k, const char* what) {
    keys.push_back({std::move(k), glyphs_.ui(what)});
  };
  const std::u32string updown = glyphs_.pick("\u2191\u2193", "Up/Dn");
  switch (mode_) {
    case Mode::menu:
      add(glyphs_.pick("\u2190\u2192", "Left/Right"), "menus");
      add(updown, "items");
      add(U"Enter", "open");
      add(U"Esc", "close");
      break;
    case Mode::see_also:
      add(updown, "choose");
      add(U"Enter", "follow");
      add(U"Esc", "close");
      break;
    case Mode::help:
      add(glyphs_.ui("any key"), "closes");
      break;
    default:
      if (shows_entry() && !shown_.section.is_short()) {
        add(updown, "scroll");
        add(U"-+", "step");
        if (!shown_.section.long_entry().seealso.empty()) {
          add(U"s", "see also");
        }
      } else {
        add(updown, "move");
        add(U"Enter", "open");
      }
      add(U"Esc", "back");
      add(U"m", "menus");
      add(U"/", "search");
      add(U"?", "keys");
      add(U"q", "quit");
      break;
  }
  int col = 1;
  for (const auto& [k, what] : keys) {
    // A key and its description are written only if both fit, with a space between them. The first
    // pair that does not fit ends the line, so later shorter pairs are dropped too. Each written
    // pair is followed by two spaces.
    if (col + static_cast<int>(k.size() + what.size()) + 1 > cols_) {
      break;
    }
    col = c.write(row, col, k, Role::key_name);
    col = c.write(row, col + 1, what, Role::keys) + 2;
  }
}

void Model::draw_box(Canvas& c, const Box& b, std::u32string_view title) const {
  for (int r = b.row; r < b.row + b.height; ++r) {
    // Every cell of the box is first filled with a space, so nothing drawn earlier shows through.
    c.fill(r, b.col, b.width, U' ', Role::menu_item);
  }
  const int right = b.col + b.width - 1;
  const int foot = b.row + b.height - 1;
  c.put(b.row, b.col, glyphs_.top_left(), Role::menu_item);
  c.fill(b.row, b.col + 1, b.width - 2, glyphs_.horizontal(), Role::menu_item);
  c.put(b.row, right, glyphs_.top_right(), Role::menu_item);
  for (int r = b.row + 1; r < foot; ++r) {
    c.put(r, b.col, glyphs_.vertical(), Role::menu_item);
    c.put(r, right, glyphs_.vertical(), Role::menu_item);
  }
  c.put(foot, b.col, glyphs_.bottom_left(), Role::menu_item);
  c.fill(foot, b.col + 1, b.width - 2, glyphs_.horizontal(), Role::menu_item);
  c.put(foot, right, glyphs_.bottom_right(), Role::menu_item);
  // A non-empty title sits on the top border, starting two columns in and limited to the space
  // between the corners.
  if (!title.empty()) {
    c.write(b.row, b.col + 2, title, Role::menu_item, b.width - 4);
  }
}

void Model::draw_menu(Canvas& c) const {
  const Box b = menu_box();
  draw_box(c, b, {});
  const auto& items = g_.menus()[static_cast<std::size_t>(menu_)].items;
  // An empty menu still gets a box, with a dimmed "(no items)" line inside.
  if (items.empty()) {
    c.write(b.row + 1, b.col + 2, glyphs_.ui("(no items)"), Role::dim, b.width - 4);
    return;
  }
  const int top = menu_box_top();
  for (int r = 0; r < b.height - 2; ++r) {
    const int i = top + r;
    if (i >= static_cast<int>(items.size())) {
      break;
    }
    // The selected item's row is filled to the borders, so the highlight spans the full box width.
    const Role role = i == item_ ? Role::menu_selected : Role::menu_item;
    c.fill(b.row + 1 + r, b.col + 1, b.width - 2, U' ', role);
    c.write(b.row + 1 + r, b.col + 2,
            fit(squeeze(items[static_cast<std::size_t>(i)].prompt), b.width - 4, glyphs_), role);
  }
}

void Model::draw_see_also(Canvas& c) const {
  const Box b = see_also_box();
  draw_box(c, b, glyphs_.ui(" See also "));
  const auto& titles = shown_.section.long_entry().seealso;
  const int top = see_also_top();
  for (int r = 0; r < b.height - 2; ++r) {
    const int i = top + r;
    if (i >= static_cast<int>(titles.size())) {
      break;
    }
    const guide::SeeAlso& t = titles[static_cast<std::size_t>(i)];
    // The selection's role takes precedence over the dim role of a title without a target.
    const Role role = i == pick_ ? Role::menu_selected : t.target ? Role::menu_item : Role::dim;
    std::u32string text = squeeze(t.title);
    if (!t.target) {
      text += glyphs_.ui(" (leads nowhere)");
    }
    c.fill(b.row + 1 + r, b.col + 1, b.width - 2, U' ', role);
    c.write(b.row + 1 + r, b.col + 2, fit(text, b.width - 4, glyphs_), role);
  }
}

void Model::draw_help(Canvas& c) const {
  const Box b = help_box();
  draw_box(c, b, glyphs_.ui(" Keys "));
  // Drawing starts on the second inner row, leaving a blank row under the top border. It stops
  // before the bottom border, so rows that do not fit are dropped.
  int r = b.row + 2;
  for (const HelpRow& h : help_rows()) {
    if (r >= b.row + b.height - 1) {
      break;
    }
    if (h.key.empty()) {
      c.write(r, b.col + 2, fit(h.text, b.width - 4, glyphs_), h.role);
    } else {
      c.write(r, b.col + 2, h.key, Role::key_name, b.width - 4);
      // The description starts kHelpKeyWidth columns after the key and gets only the width that
      // remains.
      c.write(r, b.col + 2 + kHelpKeyWidth, h.text, h.role, b.width - 4 - kHelpKeyWidth);
    }
    ++r;
  }
}

}  // namespace brevix::view
