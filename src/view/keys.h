// What a person does, as the viewer understands it, whatever terminal it came from.
#pragma once

namespace brevix::view {

enum class KeyCode {
  character,  // a typed character: Key::ch
  alt,        // Alt with a character: Key::ch
  up,
  down,
  left,
  right,
  page_up,
  page_down,
  home,
  end,
  enter,
  escape,
  backspace,
  tab,
  help,       // F1
  menu,       // F10
  interrupt,  // Ctrl+C
};

struct Key {
  KeyCode code = KeyCode::character;
  char32_t ch = 0;

  static Key of(char32_t c) { return {KeyCode::character, c}; }
  static Key alt(char32_t c) { return {KeyCode::alt, c}; }
  bool is(char32_t c) const { return code == KeyCode::character && ch == c; }
};

// A mouse button at a cell of the screen (0-based row and column), or the wheel turned there.
struct Mouse {
  enum Kind { press, wheel_up, wheel_down };
  Kind kind = press;
  int row = 0;
  int col = 0;
};

}  // namespace brevix::view
