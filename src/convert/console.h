// Formatted console output. The driver hands it standard output; tests hand it a memory stream; a
// null stream discards everything (the reading API runs the boundary scan silently).
#pragma once

#include <cstdarg>
#include <cstdio>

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
  void flush() {
    if (f_ != nullptr) {
      std::fflush(f_);
    }
  }

 private:
  std::FILE* f_;
};

}  // namespace brevix
