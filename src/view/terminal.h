// The terminal, through ncurses (its wide-character build): keys and the mouse in, a drawn
// canvas out. Everything the viewer shows is drawn by the model into a canvas first; this is
// only the way onto the screen.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "view/canvas.h"
#include "view/keys.h"

namespace brevix::view {

// The window changed its size (or the screen must be drawn anew).
struct Resize {};

using Event = std::variant<Key, Mouse, Resize>;

class Terminal {
 public:
  // Takes over the terminal on standard input and output; nullptr, with the reason in `error`,
  // when they are no terminal or the terminal type is unknown.
  static std::unique_ptr<Terminal> open(std::string& error);
  ~Terminal();  // gives the terminal back as it was
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Whether the terminal's locale shows UTF-8.
  bool utf8() const { return utf8_; }
  int cols() const;
  int rows() const;

  // The next key, mouse event or resize, waiting at most `timeout_ms` (negative: until one
  // comes); nothing when none came in time.
  std::optional<Event> read(int timeout_ms);
  // Puts a canvas on the screen.
  void show(const Canvas& canvas);

 private:
  Terminal() = default;
  struct Screen;
  Screen* screen_ = nullptr;
  bool utf8_ = false;
  bool colours_ = false;
};

// The width a character takes on this terminal (wcwidth in its locale).
int terminal_width(char32_t c);

}  // namespace brevix::view
