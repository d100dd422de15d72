// Formatted console output. The driver hands it standard output; tests hand it a memory stream; a
// null stream discards everything (the reading API runs the boundary scan silently).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace brevix {

class Console {
 public:
  explicit Console(std::FILE* f) : f_(f) {}

  __attribute__((format(printf, 2, 3))) void print(const char* fmt, ...) {
    if (f_ == nullptr) {
      return;
    }
    va_list args;
    va_start(args, fmt);
    std::vfprintf(f_, fmt, args);
    va_end(args);
  }
  // Writes out what is buffered; false when any output so far was lost.
  bool flush() { return f_ == nullptr || (std::fflush(f_) == 0 && !std::ferror(f_)); }

  // Whether this is a terminal that shows UTF-8, where a line is drawn in UTF-8 rather than in
  // the bytes of the old console code page.
  bool utf8_terminal() const;

 private:
  std::FILE* f_;
};

}  // namespace brevix
