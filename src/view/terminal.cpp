/*
 * Drives a curses terminal. open checks that both standard streams are terminals, then sets up raw
 * keys, no echo, the keypad, a hidden cursor, mouse presses and the colour pairs. read turns one
 * curses input into an Event, and show paints a Canvas cell by cell, with look mapping each Role
 * to attributes and a colour pair. The other methods act on stdscr of the screen that open made
 * current, so open must succeed first. The destructor hands the terminal back.
 */
#ifndef NCURSES_WIDECHAR
// Defined before curses.h so the wide-character calls (wget_wch, cchar_t, setcchar) are declared.
#define NCURSES_WIDECHAR 1
#endif
#include "view/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace brevix::view {

struct Terminal::Screen {
  SCREEN* screen = nullptr;
};

namespace {

// Colour pairs, one per role that has colours of its own.
enum Pair : short {
  // Pairs start at 1 because pair 0 holds the terminal's default colours, which init_pair cannot
  // change.
  kMenuBar = 1,
  kMenuOpen,
  kMenuItem,
  kMenuSelected,
  kFrame,
  kFrameTitle,
  kBar,
  kMatch,
  kStatus,
  kNotice,
  kMessage,
  kFault,
};

struct Look {
  attr_t attr;
  short pair;
};

// Without colours, roles are told apart by reverse, bold, underline and dim alone. Any role not
// listed is drawn as plain text in both cases.
Look look(Role role, bool colours) {
  if (!colours) {
    switch (role) {
      case Role::menu_bar:
      case Role::status:
      case Role::bar:
      case Role::menu_selected:
        return {A_REVERSE, 0};
      case Role::menu_title:
      case Role::notice:
        return {A_REVERSE | A_BOLD, 0};
      case Role::menu_open:
      case Role::key_name:
      case Role::frame_title:
      case Role::message:
      case Role::fault:
        return {A_BOLD, 0};
      case Role::match:
        return {A_UNDERLINE | A_BOLD, 0};
      case Role::dim:
        return {A_DIM, 0};
      default:
        return {A_NORMAL, 0};
    }
  }
  switch (role) {
    case Role::menu_bar:
      return {A_NORMAL, kMenuBar};
    case Role::menu_title:
      return {A_BOLD, kMenuBar};
    case Role::menu_open:
      return {A_BOLD, kMenuOpen};
    case Role::menu_item:
      return {A_NORMAL, kMenuItem};
    case Role::menu_selected:
      return {A_BOLD, kMenuSelected};
    case Role::frame:
      return {A_NORMAL, kFrame};
    case Role::frame_title:
      return {A_BOLD, kFrameTitle};
    case Role::bar:
      return {A_NORMAL, kBar};
    case Role::match:
      return {A_BOLD, kMatch};
    case Role::status:
      return {A_NORMAL, kStatus};
    case Role::notice:
      return {A_BOLD, kNotice};
    case Role::key_name:
      // key_name has no pair of its own: it is bold in the default colours.
      return {A_BOLD, 0};
    case Role::message:
      return {A_BOLD, kMessage};
    case Role::fault:
      return {A_BOLD, kFault};
    case Role::dim:
      return {A_DIM, kMenuItem};
    default:
      return {A_NORMAL, 0};
  }
}

}  // namespace

int terminal_width(char32_t c) {
  // wcwidth gives -1 for a character that cannot be printed, so callers must handle a negative
  // width.
  return ::wcwidth(static_cast<wchar_t>(c));
}

std::unique_ptr<Terminal> Terminal::open(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return nullptr;
  }
  const char* codeset = nl_langinfo(CODESET);
  std::unique_ptr<Terminal> t(new Terminal);
  // Only a codeset named exactly "UTF-8" counts. Under any other, show prints '?' for every
  // character of 0x80 and up.
  t->utf8_ = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  // Alt+letter arrives as Esc and the letter; a short wait tells it from Esc alone.
  set_escdelay(40);
  // newterm returns null on failure, where initscr would end the program, so open can report the
  // error instead.
  SCREEN* s = newterm(nullptr, stdout, stdin);
  if (s == nullptr) {
    const char* term = std::getenv("TERM");
    error = std::string("cannot use the terminal (TERM=") + (term ? term : "") + ")";
    return nullptr;
  }
  t->screen_ = new Screen{s};
  set_term(s);
  raw();  // Ctrl+C comes as a key, so that the terminal is always given back in order
  noecho();
  // With nonl, Enter arrives as '\r', which read maps to enter.
  nonl();
  keypad(stdscr, TRUE);
  curs_set(0);
  mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
  // An interval of zero hands each press over at once, without waiting to group it into a click.
  mouseinterval(0);
  if (has_colors() && start_color() == OK) {
    // With default colours, -1 keeps the terminal's own background. Otherwise black is used.
    const short bg = use_default_colors() == OK ? -1 : COLOR_BLACK;
    init_pair(kMenuBar, COLOR_BLACK, COLOR_CYAN);
    init_pair(kMenuOpen, COLOR_WHITE, COLOR_BLUE);
    init_pair(kMenuItem, COLOR_BLACK, COLOR_WHITE);
    init_pair(kMenuSelected, COLOR_WHITE, COLOR_BLUE);
    init_pair(kFrame, COLOR_CYAN, bg);
    init_pair(kFrameTitle, COLOR_YELLOW, bg);
    init_pair(kBar, COLOR_BLACK, COLOR_CYAN);
    init_pair(kMatch, COLOR_BLACK, COLOR_YELLOW);
    init_pair(kStatus, COLOR_BLACK, COLOR_WHITE);
    init_pair(kNotice, COLOR_WHITE, COLOR_RED);
    init_pair(kMessage, COLOR_YELLOW, bg);
    init_pair(kFault, COLOR_RED, bg);
    t->colours_ = true;
  }
  return t;
}

Terminal::~Terminal() {
  if (screen_ != nullptr) {
    // endwin restores the terminal's modes before the screen is freed.
    endwin();
    delscreen(screen_->screen);
    delete screen_;
  }
}

int Terminal::cols() const {
  return getmaxx(stdscr);
}

int Terminal::rows() const {
  return getmaxy(stdscr);
}

std::optional<Event> Terminal::read(int timeout_ms) {
  // A negative timeout waits for input, zero does not wait, and a positive one waits up to that
  // many milliseconds. A timeout gives nullopt.
  wtimeout(stdscr, timeout_ms);
  wint_t ch = 0;
  const int r = wget_wch(stdscr, &ch);
  if (r == ERR) {
    return std::nullopt;
  }
  // ch is a function-key code. Any key not listed is dropped.
  if (r == KEY_CODE_YES) {
    switch (ch) {
      case KEY_UP:
        return Key{KeyCode::up};
      case KEY_DOWN:
        return Key{KeyCode::down};
      case KEY_LEFT:
        return Key{KeyCode::left};
      case KEY_RIGHT:
        return Key{KeyCode::right};
      case KEY_PPAGE:
        return Key{KeyCode::page_up};
      case KEY_NPAGE:
        return Key{KeyCode::page_down};
      case KEY_HOME:
        return Key{KeyCode::home};
      case KEY_END:
        return Key{KeyCode::end};
      case KEY_ENTER:
        return Key{KeyCode::enter};
      case KEY_BACKSPACE:
        return Key{KeyCode::backspace};
      case KEY_BTAB:
        return Key{KeyCode::tab};
      case KEY_RESIZE:
        return Resize{};
      case KEY_MOUSE: {
        MEVENT e{};
        if (getmouse(&e) != OK) {
          return std::nullopt;
        }
        Mouse m;
        m.row = e.y;
        m.col = e.x;
        // Wheel bits are checked first, so a report that holds both a wheel bit and button 1
        // counts as the wheel.
        if (e.bstate & BUTTON4_PRESSED) {
          m.kind = Mouse::wheel_up;
        } else if (e.bstate & BUTTON5_PRESSED) {
          m.kind = Mouse::wheel_down;
        } else if (e.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)) {
          m.kind = Mouse::press;
        } else {
          return std::nullopt;
        }
        return m;
      }
      default:
        if (ch == static_cast<wint_t>(KEY_F(1))) {
          return Key{KeyCode::help};
        }
        if (ch == static_cast<wint_t>(KEY_F(10))) {
          return Key{KeyCode::menu};
        }
        return std::nullopt;
    }
  }
  switch (ch) {
    case 27: {
      // Esc alone, or Alt with the letter that came with it. Anything else that came with it
      // (keys typed ahead, a script's keys) is a key of its own after Esc.
      wtimeout(stdscr, 0);
      wint_t next = 0;
      const int n = wget_wch(stdscr, &next);
      // Only letters and digits make an Alt key. Esc followed by '[' gives escape and then '[' on
      // the next read.
      const bool alnum = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') ||
                         (next >= '0' && next <= '9');
      if (n == OK && alnum) {
        return Key::alt(static_cast<char32_t>(next));
      }
      // A function key goes back through ungetch and a character through unget_wch, so the next
      // read returns it.
      if (n == KEY_CODE_YES) {
        ungetch(static_cast<int>(next));
      } else if (n == OK) {
        unget_wch(static_cast<wchar_t>(next));
      }
      return Key{KeyCode::escape};
    }
    case '\r':
    case '\n':
      return Key{KeyCode::enter};
    // Terminals send Backspace as either 8 or 127.
    case 8:
    case 127:
      return Key{KeyCode::backspace};
    case '\t':
      return Key{KeyCode::tab};
    // Under raw(), Ctrl+C arrives here as 3 instead of as a signal.
    case 3:
      return Key{KeyCode::interrupt};
    case 12:  // Ctrl+L: draw everything anew
      clearok(curscr, TRUE);
      return Resize{};
    case 26:  // Ctrl+Z: give the terminal back while stopped
      endwin();
      // The process stops with the terminal already restored by endwin. On resume, clearok forces
      // a full redraw, which is reported as a resize.
      std::raise(SIGTSTP);
      clearok(curscr, TRUE);
      return Resize{};
    default:
      // Any other control character is dropped.
      if (ch < 0x20) {
        return std::nullopt;
      }
      return Key::of(static_cast<char32_t>(ch));
  }
}

// Only the overlap of canvas and screen is painted. Nothing reaches the terminal until doupdate
// sends the whole frame at once.
void Terminal::show(const Canvas& canvas) {
  const int rows = std::min(canvas.rows(), this->rows());
  const int cols = std::min(canvas.cols(), this->cols());
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const Cell& cell = canvas.at(r, c);
      const Look l = look(cell.role, colours_);
      wchar_t text[2] = {static_cast<wchar_t>(cell.ch), 0};
      if (!utf8_ && cell.ch >= 0x80) {
        text[0] = L'?';
      }
      cchar_t cc;
      setcchar(&cc, text, l.attr, l.pair, nullptr);
      // The bottom right cell is inserted, so that the cursor does not move past the screen.
      if (r == this->rows() - 1 && c == this->cols() - 1) {
        mvwins_wch(stdscr, r, c, &cc);
      } else {
        mvwadd_wch(stdscr, r, c, &cc);
      }
    }
  }
  wnoutrefresh(stdscr);
  doupdate();
}

}  // namespace brevix::view
