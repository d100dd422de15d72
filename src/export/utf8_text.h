// Guide text as UTF-8 for one output format: every byte as its glyph in the guide's code page,
// and the ASCII bytes that the format must escape written as it wants them. Runs of bytes that
// stand for themselves are copied sixteen at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "guide/code_page.h"

namespace brevix::exporter {

class TextEncoder {
 public:
  // An escape: an ASCII byte and what it becomes (at most seven bytes).
  using Escape = std::pair<char, std::string_view>;

  TextEncoder(const guide::CodePage& page, std::initializer_list<Escape> escapes);

  // Appends the bytes of guide text, each as its glyph or its escape.
  void append(std::string& out, std::string_view bytes) const;

  // Room that encode_stored() needs at o: kMaxGrowth bytes a byte and kSlack more.
  static constexpr std::size_t kMaxGrowth = 8;
  static constexpr std::size_t kSlack = 16;
  // Writes the n stored bytes at p, each XOR key, as append() appends the bytes they stand for;
  // returns the end of what it wrote.
  char* encode_stored(char* o, const std::uint8_t* p, std::size_t n, std::uint8_t key) const;
  // What one byte becomes.
  std::string_view of(unsigned char byte) const { return {of_[byte].bytes, of_[byte].size}; }

 private:
  // Bytes from 0x20 to 0x7E stand for themselves, but for the escaped ones.
  std::size_t plain_prefix(const char* p, std::size_t n) const;

  // What a byte becomes, at most seven bytes, kept in eight so that it is stored whole.
  struct Replacement {
    char bytes[7];
    std::uint8_t size;
  };
  std::array<Replacement, 256> of_{};
  std::vector<char> escaped_;  // the escaped bytes, for the block test
  std::array<bool, 256> plain_{};
};

}  // namespace brevix::exporter
