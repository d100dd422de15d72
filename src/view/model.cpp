/*
 * Holds the viewer's state and turns keys and mouse events into changes of it. The state is a
 * history of screens (entry offset, scroll top, bar line, the list the entry came from, the last
 * match), the loaded entry with its layout, the current mode (entry, menu, see-also, help or
 * prompt) and any search under way. Navigation either pushes a screen or replaces history_.back()
 * and then calls load, which reads the entry into shown_, finds its list into list_ and lays it
 * out. A search waits in pending_ until a section index is set; work then creates it and advances
 * it by the given budget, and shows the result once it finishes.
 */
#include "view/model.h"

#include <algorithm>
#include <climits>

namespace brevix::view {

namespace {

// Screens the history keeps; the oldest go first.
constexpr std::size_t kMaxHistory = 1000;
// How far back from a long entry the short entry that lists it is looked for.
constexpr std::ptrdiff_t kListReach = 4096;
// The longest search text.
constexpr std::size_t kMaxPrompt = 200;

}  // namespace

// Negative sizes are clamped to 0. The first screen goes through push like any other, so it is
// loaded and laid out before the constructor returns.
Model::Model(guide::Guide& g, Source source, Glyphs glyphs, ViewOptions options, int cols, int rows)
    : g_(g),
      source_(std::move(source)),
      glyphs_(std::move(glyphs)),
      options_(std::move(options)),
      cols_(std::max(cols, 0)),
      rows_(std::max(rows, 0)) {
  // The first menu's first item, or the first entry when there is no menu item to open.
  Screen first;
  const auto& menus = g_.menus();
  // When the first menu has items, the viewer opens on the first item's target and records the
  // menu title and the item prompt as the way that screen was reached.
  if (!menus.empty() && !menus[0].items.empty()) {
    first.offset = menus[0].items[0].target;
    first.via = Screen::Via::menu;
    first.via_menu = menus[0].title;
    first.via_text = menus[0].items[0].prompt;
  } else if (g_.first_entry() < g_.length()) {
    first.offset = g_.first_entry();
  }
  push(std::move(first));
}

// ---- screens

void Model::push(Screen s) {
  history_.push_back(std::move(s));
  // Dropping the oldest screen keeps the history at kMaxHistory entries; erasing the front shifts
  // every element.
  if (history_.size() > kMaxHistory) {
    history_.erase(history_.begin());
  }
  load();
}

// Rebuilds the state derived from the screen on top of the history. A failed read sets
// damage_seen_, which stays set for damaged(); a negative offset marks shown_ as outside without
// reading anything.
void Model::load() {
  Screen& s = history_.back();
  // list_ is cleared first, so a short entry, or a long one whose list is not found, leaves no old
  // list for step to use.
  list_.lines.clear();
  if (s.offset >= 0) {
    g_.read_at(s.offset, shown_);
    if (!shown_.ok()) {
      damage_seen_ = true;
    }
  } else {
    shown_.fault = guide::Fault::outside;
  }
  if (shows_entry() && !shown_.section.is_short()) {
    // A remembered list offset is read again; if it no longer reads as a short entry, it is
    // forgotten by setting it to -1.
    if (s.list >= 0) {
      guide::ReadResult r = g_.read_at(s.list);
      if (r.ok() && r.section.is_short()) {
        list_ = std::move(std::get<guide::ShortEntry>(r.section.entry));
      } else {
        s.list = -1;
      }
    } else {
      // Before the index exists this finds nothing, and set_index then tries again.
      find_list();
    }
  }
  relayout();
}

int Model::line_count() const {
  if (!shows_entry()) {
    return 0;
  }
  return static_cast<int>(shown_.section.is_short() ? shown_.section.short_entry().lines.size()
                                                    : shown_.section.long_entry().lines.size());
}

// line must lie in 0..line_count()-1 of an entry that is shown; nothing is checked here.
const std::string& Model::line_text(int line) const {
  const auto l = static_cast<std::size_t>(line);
  return shown_.section.is_short() ? shown_.section.short_entry().lines[l].text
                                   : shown_.section.long_entry().lines[l];
}

// Runs after load and resize, because the text width and the number of content rows depend on
// cols_ and rows_.
void Model::relayout() {
  layout_ = Layout();
  if (shows_entry()) {
    if (shown_.section.is_short()) {
      layout_ = Layout(shown_.section.short_entry().lines, text_width(),
                       [](const guide::ShortLine& l) -> const std::string& { return l.text; });
    } else {
      layout_ = Layout(shown_.section.long_entry().lines, text_width(),
                       [](const std::string& l) -> const std::string& { return l; });
    }
  }
  Screen& s = history_.back();
  // The bar is clamped first (to 0 for an empty entry). After that, a short entry scrolls so the
  // bar stays visible, and any other screen only clamps top.
  s.bar = std::clamp(s.bar, 0, std::max(line_count() - 1, 0));
  if (shows_entry() && shown_.section.is_short()) {
    keep_bar_visible();
  } else {
    clamp_top();
  }
}

void Model::clamp_top() {
  Screen& s = history_.back();
  // top ranges from 0 to the row count minus one page. For example, 50 rows in a 20-row view give
  // 0..30, so no blank rows follow the last page.
  s.top = std::clamp(s.top, 0, std::max(layout_.row_count() - content_rows(), 0));
}

// Walks forward to the last row of the bar's line, then scrolls just enough: down until that row
// is at the bottom, or up until the first row is at the top. The upward check runs second, so a
// line taller than the view shows its start.
void Model::keep_bar_visible() {
  Screen& s = history_.back();
  const int first = layout_.first_row(s.bar);
  int last = first;
  while (last + 1 < layout_.row_count() &&
         layout_.rows()[static_cast<std::size_t>(last) + 1].line == s.bar) {
    ++last;
  }
  if (last >= s.top + content_rows()) {
    s.top = last - content_rows() + 1;
  }
  if (first < s.top) {
    s.top = first;
  }
  clamp_top();
}

// Home and End pass INT_MIN/2 and INT_MAX/2; halving keeps the sum with top from overflowing, and
// clamp_top then reaches either end.
void Model::scroll(int rows) {
  history_.back().top += rows;
  clamp_top();
}

// Moving the bar drops the remembered match, so n and N then start from the bar.
void Model::move_bar(int lines) {
  Screen& s = history_.back();
  s.bar = std::clamp(s.bar + lines, 0, std::max(line_count() - 1, 0));
  s.match.reset();
  keep_bar_visible();
}

// The last screen is never popped. Reloading the screen below restores its offset, bar and top,
// which relayout then clamps to the current size.
void Model::back() {
  if (history_.size() <= 1) {
    message_ = glyphs_.ui("This is the first screen; q quits.");
    return;
  }
  history_.pop_back();
  load();
}

// A target that is missing or negative only sets the message.
void Model::open_target(std::optional<std::int32_t> target, Screen s, const char* nowhere) {
  if (!target || *target < 0) {
    message_ = glyphs_.ui(nowhere);
    return;
  }
  s.offset = *target;
  push(std::move(s));
}

// The new screen remembers this short entry and the line's index, so step can move to neighbouring
// lines and load need not look for the list.
void Model::open_line(int line) {
  if (!shows_entry() || !shown_.section.is_short() || line < 0 || line >= line_count()) {
    return;
  }
  const guide::ShortLine& l = shown_.section.short_entry().lines[static_cast<std::size_t>(line)];
  Screen s;
  s.list = shown_.section.offset;
  s.list_line = line;
  s.via = Screen::Via::line;
  s.via_text = l.text;
  open_target(l.target, std::move(s), "This line leads nowhere.");
}

// The short entry whose line leads to the shown long entry, when it was not opened from one:
// the nearest short entry before it in the same source file, if one of its lines leads here.
bool Model::find_list() {
  Screen& s = history_.back();
  if (!index_) {
    return false;
  }
  const auto& sections = index_->sections();
  // Starts from the index position returned for offset - 1 and walks back at most kListReach
  // sections, stopping where the source file changes. A negative k skips the loop.
  const std::ptrdiff_t k = index_->section_at_or_below(s.offset - 1);
  const int file = index_->file_of(s.offset);
  for (std::ptrdiff_t j = k; j >= 0 && k - j < kListReach; --j) {
    const std::int32_t at = sections[static_cast<std::size_t>(j)];
    if (index_->file_of(at) != file) {
      break;
    }
    const guide::Skim skim = g_.skim_at(at);
    if (!skim.ok() || !skim.is_short) {
      continue;
    }
    // Only the nearest short entry is considered. If none of its targets lead here, the search
    // ends without a list instead of looking further back.
    const auto it = std::find(skim.targets.begin(), skim.targets.end(), s.offset);
    if (it == skim.targets.end()) {
      return false;
    }
    s.list = at;
    // The position among skim.targets is taken as the line number in the full read below.
    s.list_line = static_cast<int>(it - skim.targets.begin());
    guide::ReadResult r = g_.read_at(at);
    if (!r.ok() || !r.section.is_short()) {
      s.list = -1;
      return false;
    }
    list_ = std::move(std::get<guide::ShortEntry>(r.section.entry));
    return true;
  }
  return false;
}

// Walks the list from the current line in the given direction and skips lines without a usable
// target. It replaces the current screen instead of pushing one, so stepping through many entries
// adds no history.
void Model::step(int direction) {
  if (!shows_entry() || shown_.section.is_short()) {
    message_ = glyphs_.ui("- and + step through the entries of a list: open a line first.");
    return;
  }
  // Without an index find_list returns false, so the message then asks the reader to wait.
  if (history_.back().list < 0 && !find_list()) {
    message_ = glyphs_.ui(index_ ? "This entry belongs to no list to step through."
                                 : "The guide is still being read; try again in a moment.");
    return;
  }
  const Screen& s = history_.back();
  const auto& lines = list_.lines;
  for (int j = s.list_line + direction; j >= 0 && j < static_cast<int>(lines.size());
       j += direction) {
    const auto& target = lines[static_cast<std::size_t>(j)].target;
    if (!target || *target < 0) {
      continue;
    }
    Screen next;
    next.offset = *target;
    next.list = s.list;
    next.list_line = j;
    next.via = Screen::Via::line;
    next.via_text = lines[static_cast<std::size_t>(j)].text;
    // The list below in the history follows, so that Esc returns to the line stepped to.
    if (history_.size() >= 2 && history_[history_.size() - 2].offset == s.list) {
      history_[history_.size() - 2].bar = j;
    }
    history_.back() = std::move(next);
    load();
    return;
  }
  message_ = glyphs_.ui(direction > 0 ? "This is the last entry of the list."
                                      : "This is the first entry of the list.");
}

// The message is cleared first, so it lasts until the next key. Ctrl+C quits in every mode, even
// while a search runs.
Model::Outcome Model::key(const Key& k) {
  message_.clear();
  if (k.code == KeyCode::interrupt) {
    return Outcome::quit;
  }
  if (busy()) {
    // A search is under way: Esc stops it, q quits, everything else waits.
    if (k.code == KeyCode::escape) {
      search_.reset();
      pending_.reset();
      message_ = glyphs_.ui("Search stopped.");
    } else if (k.is(U'q')) {
      return Outcome::quit;
    }
    return Outcome::go_on;
  }
  switch (mode_) {
    case Mode::help:
      mode_ = Mode::entry;  // any key closes the keys
      return Outcome::go_on;
    case Mode::menu:
      return menu_key(k);
    case Mode::see_also:
      return see_also_key(k);
    case Mode::prompt:
      return prompt_key(k);
    case Mode::entry:
      break;
  }
  return entry_key(k);
}

// On a short entry the movement keys move the bar by lines; on a long entry they scroll by rows. A
// page is the number of content rows.
Model::Outcome Model::entry_key(const Key& k) {
  const bool is_short = shows_entry() && shown_.section.is_short();
  const int page = content_rows();
  switch (k.code) {
    case KeyCode::up:
      is_short ? move_bar(-1) : scroll(-1);
      break;
    case KeyCode::down:
      is_short ? move_bar(1) : scroll(1);
      break;
    case KeyCode::page_up:
      is_short ? move_bar(-page) : scroll(-page);
      break;
    case KeyCode::page_down:
      is_short ? move_bar(page) : scroll(page);
      break;
    case KeyCode::home:
      // Halved extremes reach either end after clamping, without overflowing when added to bar or
      // top.
      is_short ? move_bar(INT_MIN / 2) : scroll(INT_MIN / 2);
      break;
    case KeyCode::end:
      is_short ? move_bar(INT_MAX / 2) : scroll(INT_MAX / 2);
      break;
    case KeyCode::left:
      step(-1);
      break;
    case KeyCode::right:
      step(1);
      break;
    case KeyCode::enter:
      if (is_short) {
        open_line(history_.back().bar);
      }
      break;
    case KeyCode::escape:
    case KeyCode::backspace:
      back();
      break;
    case KeyCode::tab:
      open_see_also();
      break;
    case KeyCode::help:
      mode_ = Mode::help;
      break;
    case KeyCode::menu:
      open_menu(menu_);
      break;
    case KeyCode::alt:
      alt_menu(k.ch);
      break;
    case KeyCode::interrupt:
      return Outcome::quit;
    case KeyCode::character:
      switch (k.ch) {
        case U'q':
          return Outcome::quit;
        case U'-':
          step(-1);
          break;
        case U'+':
        case U'=':
          step(1);
          break;
        case U's':
          open_see_also();
          break;
        case U'm':
          open_menu(menu_);
          break;
        case U'?':
          mode_ = Mode::help;
          break;
        case U'/':
          mode_ = Mode::prompt;
          prompt_.clear();
          break;
        case U'n':
          search_again(true);
          break;
        case U'N':
          search_again(false);
          break;
        default:
          break;
      }
      break;
  }
  return Outcome::go_on;
}

// ---- menus

void Model::open_menu(int m) {
  if (g_.menus().empty()) {
    message_ = glyphs_.ui("This guide has no menus.");
    return;
  }
  const int count = static_cast<int>(g_.menus().size());
  menu_ = ((m % count) + count) % count;
  item_ = 0;
  mode_ = Mode::menu;
}

// Compares the letter with the first non-space character of each menu title as displayed, folding
// only ASCII A–Z to lower case; the first menu that matches opens.
bool Model::alt_menu(char32_t letter) {
  const auto lower = [](char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; };
  const auto& menus = g_.menus();
  for (std::size_t m = 0; m < menus.size(); ++m) {
    const std::u32string title = glyphs_.text(menus[m].title);
    const auto first =
        std::find_if(title.begin(), title.end(), [](char32_t c) { return c != U' '; });
    if (first != title.end() && lower(*first) == lower(letter)) {
      open_menu(static_cast<int>(m));
      return true;
    }
  }
  message_ = glyphs_.ui("No menu begins with that letter.");
  return false;
}

Model::Outcome Model::menu_key(const Key& k) {
  // menu_ is in range here, because open_menu is the only code that sets Mode::menu and it wraps
  // menu_.
  const auto& items = g_.menus()[static_cast<std::size_t>(menu_)].items;
  const int count = static_cast<int>(items.size());
  const int page = std::max(menu_box().height - 2, 1);
  switch (k.code) {
    case KeyCode::left:
      open_menu(menu_ - 1);
      break;
    case KeyCode::right:
      open_menu(menu_ + 1);
      break;
    case KeyCode::up:
      // Up and Down wrap around the items; a menu with no items keeps item_ at 0.
      item_ = count > 0 ? (item_ + count - 1) % count : 0;
      break;
    case KeyCode::down:
      item_ = count > 0 ? (item_ + 1) % count : 0;
      break;
    case KeyCode::page_up:
      // Page keys clamp to the first and last item instead of wrapping.
      item_ = std::max(item_ - page, 0);
      break;
    case KeyCode::page_down:
      item_ = std::max(std::min(item_ + page, count - 1), 0);
      break;
    case KeyCode::home:
      item_ = 0;
      break;
    case KeyCode::end:
      item_ = std::max(count - 1, 0);
      break;
    case KeyCode::enter:
      open_menu_item();
      break;
    case KeyCode::escape:
    case KeyCode::backspace:
    case KeyCode::menu:
      mode_ = Mode::entry;
      break;
    case KeyCode::alt:
      alt_menu(k.ch);
      break;
    case KeyCode::help:
      mode_ = Mode::help;
      break;
    case KeyCode::interrupt:
      return Outcome::quit;
    case KeyCode::character:
      if (k.ch == U'q') {
        return Outcome::quit;
      }
      if (k.ch == U'm') {
        mode_ = Mode::entry;
      }
      break;
    case KeyCode::tab:
      break;
  }
  return Outcome::go_on;
}

// Menu mode is left before the target opens, so a target that leads nowhere returns to the entry
// with a message.
void Model::open_menu_item() {
  const auto& menu = g_.menus()[static_cast<std::size_t>(menu_)];
  if (item_ < 0 || item_ >= static_cast<int>(menu.items.size())) {
    return;
  }
  mode_ = Mode::entry;
  const guide::MenuItem& item = menu.items[static_cast<std::size_t>(item_)];
  Screen s;
  s.via = Screen::Via::menu;
  s.via_menu = menu.title;
  s.via_text = item.prompt;
  open_target(item.target, std::move(s), "This menu item leads nowhere.");
}

// ---- see-also

void Model::open_see_also() {
  // Only long entries carry see-also titles. This check also ensures that see_also_key's modulo by
  // count never divides by zero.
  if (!shows_entry() || shown_.section.is_short() || shown_.section.long_entry().seealso.empty()) {
    message_ = glyphs_.ui("This entry has no see-also references.");
    return;
  }
  mode_ = Mode::see_also;
  pick_ = 0;
}

Model::Outcome Model::see_also_key(const Key& k) {
  const int count = static_cast<int>(shown_.section.long_entry().seealso.size());
  switch (k.code) {
    case KeyCode::up:
      pick_ = (pick_ + count - 1) % count;
      break;
    case KeyCode::down:
    case KeyCode::tab:
      pick_ = (pick_ + 1) % count;
      break;
    case KeyCode::home:
    case KeyCode::page_up:
      pick_ = 0;
      break;
    case KeyCode::end:
    case KeyCode::page_down:
      pick_ = count - 1;
      break;
    case KeyCode::enter:
      follow_see_also();
      break;
    case KeyCode::escape:
    case KeyCode::backspace:
      mode_ = Mode::entry;
      break;
    case KeyCode::interrupt:
      return Outcome::quit;
    case KeyCode::character:
      if (k.ch == U'q') {
        return Outcome::quit;
      }
      if (k.ch == U's') {
        mode_ = Mode::entry;
      }
      break;
    default:
      break;
  }
  return Outcome::go_on;
}

void Model::follow_see_also() {
  const auto& titles = shown_.section.long_entry().seealso;
  if (pick_ < 0 || pick_ >= static_cast<int>(titles.size())) {
    return;
  }
  mode_ = Mode::entry;
  const guide::SeeAlso see = titles[static_cast<std::size_t>(pick_)];
  Screen s;
  s.via = Screen::Via::see_also;
  s.via_text = see.title;
  open_target(see.target, std::move(s), "That reference leads nowhere.");
}

// ---- search

Model::Outcome Model::prompt_key(const Key& k) {
  switch (k.code) {
    case KeyCode::character:
      if (k.ch >= 0x20 && prompt_.size() < kMaxPrompt) {
        if (auto b = glyphs_.byte_of(k.ch)) {
          prompt_.push_back(static_cast<char>(*b));
        } else {
          message_ = glyphs_.ui("That character does not occur in this code page.");
        }
      }
      break;
    case KeyCode::backspace:
      if (!prompt_.empty()) {
        prompt_.pop_back();
      }
      break;
    case KeyCode::escape:
      mode_ = Mode::entry;
      break;
    case KeyCode::interrupt:
      return Outcome::quit;
    case KeyCode::enter: {
      mode_ = Mode::entry;
      std::optional<Needle> needle;
      // An empty prompt repeats the last search. Needle::make can refuse a text, and the message
      // then speaks of spaces.
      if (prompt_.empty()) {
        needle = last_needle_;
      } else {
        needle = Needle::make(prompt_);
      }
      if (!needle) {
        message_ = glyphs_.ui(prompt_.empty() ? "Type the text to search for."
                                              : "Type some text other than spaces.");
        break;
      }
      last_needle_ = needle;
      // A new search passes inclusive = true; n and N from an earlier match pass false.
      start_search(std::move(*needle), here(true), true, true);
      break;
    }
    default:
      break;
  }
  return Outcome::go_on;
}

// Where a new search begins: the line under the bar, or the first line shown.
Spot Model::here(bool forward) const {
  const Screen& s = history_.back();
  Spot at{s.offset, 0, forward ? 0 : INT_MAX};
  if (shows_entry()) {
    if (shown_.section.is_short()) {
      at.line = s.bar;
    } else if (layout_.row_count() > 0) {
      at.line =
          layout_.rows()[static_cast<std::size_t>(std::min(s.top, layout_.row_count() - 1))].line;
    }
  }
  return at;
}

void Model::search_again(bool forward) {
  if (!last_needle_) {
    message_ = glyphs_.ui("Nothing searched for yet: / searches.");
    return;
  }
  const Screen& s = history_.back();
  if (s.match) {
    start_search(*last_needle_, s.match->at, forward, false);
  } else {
    start_search(*last_needle_, here(forward), forward, true);
  }
}

// A screen without a valid offset searches from the guide's first entry. The request is only
// queued; it starts at once when the index exists, and otherwise on the first call to work after
// set_index.
void Model::start_search(Needle needle, Spot from, bool forward, bool inclusive) {
  if (from.offset < 0) {
    from = Spot{g_.first_entry(), 0, forward ? 0 : INT_MAX};
  }
  pending_ = PendingSearch{std::move(needle), from, forward, inclusive};
  if (index_) {
    work(0);
  }
}

void Model::work(std::int64_t budget) {
  if (pending_ && index_) {
    search_.emplace(g_, *index_, source_, std::move(pending_->needle), pending_->from,
                    pending_->forward, pending_->inclusive);
    pending_.reset();
  }
  // Returns while the search is still running.
  if (!search_ || !search_->step(budget)) {
    return;
  }
  const Needle needle = search_->needle();
  const std::optional<Match> m = search_->result();
  const bool wrapped = search_->wrapped();
  const bool forward = search_->forward();
  // search_ is cleared before the result is shown, so the viewer is no longer busy when the
  // match's screen loads.
  search_.reset();
  if (!m) {
    message_ = glyphs_.ui("Not found: \"") + glyphs_.text(needle.text()) + glyphs_.ui("\"");
    return;
  }
  show_match(*m, needle);
  if (wrapped) {
    message_ += glyphs_.ui(forward ? " (went on from the start of the guide)"
                                   : " (went on from the end of the guide)");
  }
}

// A match in another entry opens that entry. Results in a row of searches replace one another in
// the history, so Esc returns to where the searching began.
void Model::show_match(const Match& m, const Needle& needle) {
  if (m.at.offset != history_.back().offset) {
    Screen s;
    s.offset = m.at.offset;
    s.via = Screen::Via::search;
    s.via_text = needle.text();
    s.by_search = true;
    if (history_.back().by_search) {
      history_.back() = std::move(s);
      load();
    } else {
      push(std::move(s));
    }
  }
  Screen& s = history_.back();
  s.match = m;
  if (shows_entry() && shown_.section.is_short()) {
    s.bar = m.at.line;
    keep_bar_visible();
  } else {
    const int row = layout_.row_of(m.at.line, m.at.col);
    // A match row outside the view is placed a third of the way down. For example, row 40 in a
    // 30-row view gives top 30 before clamping.
    if (row < s.top || row >= s.top + content_rows()) {
      s.top = row - content_rows() / 3;
      clamp_top();
    }
  }
  message_ =
      glyphs_.ui("Found \"") + glyphs_.text(needle.text()) + glyphs_.ui("\": n next, N previous");
}

// Tries find_list again for a long entry that was opened before the index arrived.
void Model::set_index(std::unique_ptr<SectionIndex> index) {
  index_ = std::move(index);
  if (shows_entry() && !shown_.section.is_short() && screen().list < 0) {
    find_list();
  }
}

bool Model::damaged() const {
  return damage_seen_ || (index_ && index_->damaged());
}

void Model::resize(int cols, int rows) {
  cols_ = std::max(cols, 0);
  rows_ = std::max(rows, 0);
  relayout();
}

// ---- the mouse

void Model::mouse(const Mouse& m) {
  message_.clear();
  if (busy()) {
    return;
  }
  // The wheel gives -1 or +1 and a press gives 0.
  const int wheel = m.kind == Mouse::wheel_up ? -1 : m.kind == Mouse::wheel_down ? 1 : 0;
  switch (mode_) {
    case Mode::help:
      mode_ = Mode::entry;
      return;
    case Mode::prompt:
      return;
    // In the menu, the wheel moves the item and a click inside the box (not on its border rows)
    // opens the item in that row. A click on row 0 falls through to the menu bar, and any other
    // click closes the menu.
    case Mode::menu: {
      const Box b = menu_box();
      const int count = static_cast<int>(g_.menus()[static_cast<std::size_t>(menu_)].items.size());
      if (wheel != 0) {
        item_ = std::clamp(item_ + wheel, 0, std::max(count - 1, 0));
      } else if (b.holds(m.row, m.col) && m.row > b.row && m.row < b.row + b.height - 1) {
        // The row inside the box, counted below its top border, is added to menu_box_top() to give
        // the item index.
        const int i = menu_box_top() + m.row - b.row - 1;
        if (i < count) {
          item_ = i;
          open_menu_item();
        }
      } else if (m.row == 0) {
        break;  // another menu's title: below
      } else {
        mode_ = Mode::entry;
      }
      if (m.row != 0 || wheel != 0) {
        return;
      }
      break;
    }
    case Mode::see_also: {
      const Box b = see_also_box();
      const int count = static_cast<int>(shown_.section.long_entry().seealso.size());
      if (wheel != 0) {
        // count is at least 1 here, because see-also mode is entered only for an entry with
        // references.
        pick_ = std::clamp(pick_ + wheel, 0, count - 1);
      } else if (b.holds(m.row, m.col) && m.row > b.row && m.row < b.row + b.height - 1) {
        const int i = see_also_top() + m.row - b.row - 1;
        if (i < count) {
          pick_ = i;
          follow_see_also();
        }
      } else {
        mode_ = Mode::entry;
      }
      return;
    }
    case Mode::entry:
      break;
  }
  // Row 0 is the menu bar: a click on a title opens that menu, and a click elsewhere only returns
  // to the entry.
  if (m.row == 0 && wheel == 0) {
    const MenuBar bar = menu_bar();
    for (std::size_t k = 0; k < bar.spans.size(); ++k) {
      const auto [col, width] = bar.spans[k];
      if (m.col >= col && m.col < col + width) {
        open_menu(bar.first + static_cast<int>(k));
        return;
      }
    }
    mode_ = Mode::entry;
    return;
  }
  const bool is_short = shows_entry() && shown_.section.is_short();
  if (wheel != 0) {
    // Each notch of the wheel moves 3 lines or rows.
    is_short ? move_bar(3 * wheel) : scroll(3 * wheel);
    return;
  }
  // Content starts at screen row 2, inside the side columns. On a short entry the first click
  // moves the bar to the line, and a click on the bar's own line opens it.
  const int r = m.row - 2;
  if (r >= 0 && r < content_rows() && m.col > 0 && m.col < cols_ - 1) {
    const int row = history_.back().top + r;
    if (is_short && row < layout_.row_count()) {
      const int line = layout_.rows()[static_cast<std::size_t>(row)].line;
      if (line == history_.back().bar) {
        open_line(line);
      } else {
        move_bar(line - history_.back().bar);
      }
    }
  } else if (m.row == 2 + content_rows() && shows_entry() && !is_short) {
    open_see_also();  // the see-also titles along the frame's foot
  }
}

}  // namespace brevix::view
