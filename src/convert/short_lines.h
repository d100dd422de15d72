// A short entry's lines as source text: kept in memory as they are read, until each is merged
// with what follows it ("!short:" line, then its long entry, a "!file:" line or nothing).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/out_file.h"
#include "input/coding.h"

namespace brevix {

// The lines of one short entry, as the section reading hands them over: line m begins with
// line(m), line 0 before any text.
class ShortLines {
 public:
  void line(long m) {
    if (m == 0) {
      text_.clear();
      line_start_.clear();
    }
    line_start_.push_back(text_.size());
  }
  void byte(int c) { text_.push_back(static_cast<char>(c)); }
  void chars(std::span<const std::uint8_t> coded) {
    const std::size_t at = text_.size();
    text_.resize(at + coded.size());
    coding::decode_copy(text_.data() + at, coded.data(), coded.size());
  }
  void run(int n) { text_.append(static_cast<std::size_t>(n), ' '); }

  std::size_t count() const { return line_start_.size(); }
  // Line m's text, space runs expanded.
  std::string_view text(std::size_t m) const {
    const std::size_t begin = line_start_[m];
    const std::size_t end = m + 1 < line_start_.size() ? line_start_[m + 1] : text_.size();
    return std::string_view(text_).substr(begin, end - begin);
  }
  // Every line's text, for a writer that must change bytes that would break a source line.
  std::string& all_text() { return text_; }

 private:
  std::string text_;                     // the lines, one after another
  std::vector<std::size_t> line_start_;  // where each line begins in text_
};

// "!short:" and the line's text.
inline void write_short_line(OutFile& out, std::string_view text) {
  out.write("!short:");
  out.write(text);
  out.write("\r\n");
}

// The line that leads a short entry line to the file whose object file is <name>.ngo.
inline void write_file_line(OutFile& out, std::string_view name) {
  out.write("!file: ");
  out.write(name);
  out.write(".ngo\r\n");
}

}  // namespace brevix
