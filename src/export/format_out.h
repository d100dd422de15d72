// What a formatter writes: text made in a string, handed to the output file a megabyte at a
// time, so that the many small pieces of a format cost no call each.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/out_file.h"

namespace brevix::exporter {

class FormatOut {
 public:
  explicit FormatOut(OutFile& file) : file_(file) { text_.reserve(kSpill + (kSpill >> 2)); }

  std::string& text() { return text_; }
  FormatOut& operator<<(std::string_view s) {
    text_ += s;
    return *this;
  }
  FormatOut& operator<<(char c) {
    text_ += c;
    return *this;
  }
  void number(std::int64_t v) {
    char buf[24];
    text_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  }
  // Hands the text on when there is a megabyte of it; called between parts.
  void spill() {
    if (text_.size() >= kSpill) {
      file_.write(text_);
      text_.clear();
    }
  }
  // Hands on the rest.
  void finish() {
    file_.write(text_);
    text_.clear();
  }

 private:
  static constexpr std::size_t kSpill = 1 << 20;
  OutFile& file_;
  std::string text_;
};

}  // namespace brevix::exporter
