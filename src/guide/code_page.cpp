/*
 * Holds code page 437's glyph table and builds every CodePage the program knows: 437 from that
 * table and its word table, and each of the others from a generated upper half and word table.
 * Every page takes the lower half from the 437 table and its own upper half from the caller. find
 * builds all the pages in a function-local static vector on first use and then returns pointers
 * into it. That vector is never changed after it is built, so the pointers stay valid for the rest
 * of the program. known and known_list give the page numbers in the same order: 437 first, then
 * the generated pages.
 */
#include "guide/code_page.h"

#include <algorithm>
#include <vector>

#include "guide/code_page_tables.h"

namespace brevix::guide {

// The code page 437 glyph of every byte, in UTF-8: the control range as the smileys, suits and
// arrows that the screen showed, 0x7F as the house, 0xFF as a no-break space.
const char* const kCp437Glyphs[256] = {
    " ",
    "\xE2\x98\xBA",
    "\xE2\x98\xBB",
    "\xE2\x99\xA5",
    "\xE2\x99\xA6",
    "\xE2\x99\xA3",
    "\xE2\x99\xA0",
    "\xE2\x80\xA2",  // 0x00
    "\xE2\x97\x98",
    "\xE2\x97\x8B",
    "\xE2\x97\x99",
    "\xE2\x99\x82",
    "\xE2\x99\x80",
    "\xE2\x99\xAA",
    "\xE2\x99\xAB",
    "\xE2\x98\xBC",  // 0x08
    "\xE2\x96\xBA",
    "\xE2\x97\x84",
    "\xE2\x86\x95",
    "\xE2\x80\xBC",
    "\xC2\xB6",
    "\xC2\xA7",
    "\xE2\x96\xAC",
    "\xE2\x86\xA8",  // 0x10
    "\xE2\x86\x91",
    "\xE2\x86\x93",
    "\xE2\x86\x92",
    "\xE2\x86\x90",
    "\xE2\x88\x9F",
    "\xE2\x86\x94",
    "\xE2\x96\xB2",
    "\xE2\x96\xBC",  // 0x18
    " ",
    "!",
    "\"",
    "#",
    "$",
    "%",
    "&",
    "'",  // 0x20
    "(",
    ")",
    "*",
    "+",
    ",",
    "-",
    ".",
    "/",  // 0x28
    "0",
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",  // 0x30
    "8",
    "9",
    ":",
    ";",
    "<",
    "=",
    ">",
    "?",  // 0x38
    "@",
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",  // 0x40
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",  // 0x48
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",  // 0x50
    "X",
    "Y",
    "Z",
    "[",
    "\\",
    "]",
    "^",
    "_",  // 0x58
    "`",
    "a",
    "b",
    "c",
    "d",
    "e",
    "f",
    "g",  // 0x60
    "h",
    "i",
    "j",
    "k",
    "l",
    "m",
    "n",
    "o",  // 0x68
    "p",
    "q",
    "r",
    "s",
    "t",
    "u",
    "v",
    "w",  // 0x70
    "x",
    "y",
    "z",
    "{",
    "|",
    "}",
    "~",
    "\xE2\x8C\x82",  // 0x78
    "\xC3\x87",
    "\xC3\xBC",
    "\xC3\xA9",
    "\xC3\xA2",
    "\xC3\xA4",
    "\xC3\xA0",
    "\xC3\xA5",
    "\xC3\xA7",  // 0x80
    "\xC3\xAA",
    "\xC3\xAB",
    "\xC3\xA8",
    "\xC3\xAF",
    "\xC3\xAE",
    "\xC3\xAC",
    "\xC3\x84",
    "\xC3\x85",  // 0x88
    "\xC3\x89",
    "\xC3\xA6",
    "\xC3\x86",
    "\xC3\xB4",
    "\xC3\xB6",
    "\xC3\xB2",
    "\xC3\xBB",
    "\xC3\xB9",  // 0x90
    "\xC3\xBF",
    "\xC3\x96",
    "\xC3\x9C",
    "\xC2\xA2",
    "\xC2\xA3",
    "\xC2\xA5",
    "\xE2\x82\xA7",
    "\xC6\x92",  // 0x98
    "\xC3\xA1",
    "\xC3\xAD",
    "\xC3\xB3",
    "\xC3\xBA",
    "\xC3\xB1",
    "\xC3\x91",
    "\xC2\xAA",
    "\xC2\xBA",  // 0xA0
    "\xC2\xBF",
    "\xE2\x8C\x90",
    "\xC2\xAC",
    "\xC2\xBD",
    "\xC2\xBC",
    "\xC2\xA1",
    "\xC2\xAB",
    "\xC2\xBB",  // 0xA8
    "\xE2\x96\x91",
    "\xE2\x96\x92",
    "\xE2\x96\x93",
    "\xE2\x94\x82",
    "\xE2\x94\xA4",
    "\xE2\x95\xA1",
    "\xE2\x95\xA2",
    "\xE2\x95\x96",  // 0xB0
    "\xE2\x95\x95",
    "\xE2\x95\xA3",
    "\xE2\x95\x91",
    "\xE2\x95\x97",
    "\xE2\x95\x9D",
    "\xE2\x95\x9C",
    "\xE2\x95\x9B",
    "\xE2\x94\x90",  // 0xB8
    "\xE2\x94\x94",
    "\xE2\x94\xB4",
    "\xE2\x94\xAC",
    "\xE2\x94\x9C",
    "\xE2\x94\x80",
    "\xE2\x94\xBC",
    "\xE2\x95\x9E",
    "\xE2\x95\x9F",  // 0xC0
    "\xE2\x95\x9A",
    "\xE2\x95\x94",
    "\xE2\x95\xA9",
    "\xE2\x95\xA6",
    "\xE2\x95\xA0",
    "\xE2\x95\x90",
    "\xE2\x95\xAC",
    "\xE2\x95\xA7",  // 0xC8
    "\xE2\x95\xA8",
    "\xE2\x95\xA4",
    "\xE2\x95\xA5",
    "\xE2\x95\x99",
    "\xE2\x95\x98",
    "\xE2\x95\x92",
    "\xE2\x95\x93",
    "\xE2\x95\xAB",  // 0xD0
    "\xE2\x95\xAA",
    "\xE2\x94\x98",
    "\xE2\x94\x8C",
    "\xE2\x96\x88",
    "\xE2\x96\x84",
    "\xE2\x96\x8C",
    "\xE2\x96\x90",
    "\xE2\x96\x80",  // 0xD8
    "\xCE\xB1",
    "\xC3\x9F",
    "\xCE\x93",
    "\xCF\x80",
    "\xCE\xA3",
    "\xCF\x83",
    "\xC2\xB5",
    "\xCF\x84",  // 0xE0
    "\xCE\xA6",
    "\xCE\x98",
    "\xCE\xA9",
    "\xCE\xB4",
    "\xE2\x88\x9E",
    "\xCF\x86",
    "\xCE\xB5",
    "\xE2\x88\xA9",  // 0xE8
    "\xE2\x89\xA1",
    "\xC2\xB1",
    "\xE2\x89\xA5",
    "\xE2\x89\xA4",
    "\xE2\x8C\xA0",
    "\xE2\x8C\xA1",
    "\xC3\xB7",
    "\xE2\x89\x88",  // 0xF0
    "\xC2\xB0",
    "\xE2\x88\x99",
    "\xC2\xB7",
    "\xE2\x88\x9A",
    "\xE2\x81\xBF",
    "\xC2\xB2",
    "\xE2\x96\xA0",
    "\xC2\xA0",  // 0xF8
};

// upper must point at 128 glyph strings and words at 256. Only the pointers are copied, so the
// strings they name must outlive the page.
CodePage::CodePage(int number, const char* const* upper, const char* const* words)
    : number_(number), glyphs_(), words_() {
  std::copy(words, words + 256, words_.begin());
  // The lower half is the same in every code page: ASCII, and the screen's symbols for the
  // control range and 0x7F.
  std::copy(kCp437Glyphs, kCp437Glyphs + 128, glyphs_.begin());
  // For 437, upper is the second half of kCp437Glyphs, so its page reproduces that table whole.
  std::copy(upper, upper + 128, glyphs_.begin() + 128);
}

namespace {

// Code page 437 first, then the generated ones, ascending.
constexpr std::size_t kPages = 1 + std::size(kGeneratedCodePages);

}  // namespace

const CodePage& CodePage::cp437() {
  // No null check: 437 is always the first page built, so find always has it.
  return *find(437);
}

const CodePage* CodePage::find(int number) {
  // Built once, on the first call, under the language's guarantee for static locals; later calls
  // only search.
  static const std::vector<CodePage> pages = [] {
    // 437 first, then the generated pages in the order of their table, which its header declares
    // ascending.
    std::vector<CodePage> p{CodePage(437, kCp437Glyphs + 128, kCp437Words)};
    for (const GeneratedCodePage& g : kGeneratedCodePages) {
      p.push_back(CodePage(g.number, g.upper, g.words));
    }
    return p;
  }();
  // A linear search over the fourteen pages, 437 and thirteen generated ones; a number that none
  // of them has gives nullptr.
  for (const CodePage& page : pages) {
    if (page.number() == number) {
      return &page;
    }
  }
  return nullptr;
}

std::span<const int> CodePage::known() {
  // Filled once into a static array, so the span returned stays valid after the call.
  static const std::array<int, kPages> numbers = [] {
    // The braced init puts 437 at index 0 and zeroes the rest. The loop then fills index k from
    // generated entry k - 1, matching the order that find builds.
    std::array<int, kPages> n{437};
    for (std::size_t k = 1; k < kPages; ++k) {
      n[k] = kGeneratedCodePages[k - 1].number;
    }
    return n;
  }();
  return numbers;
}

std::string CodePage::known_list() {
  std::string list;
  for (const int n : known()) {
    // The separator goes before every number but the first, found by the list still being empty,
    // so there is no trailing comma.
    list += list.empty() ? "" : ", ";
    list += std::to_string(n);
  }
  return list;
}

// Appends each byte's glyph in turn, without escapes or block copies; empty input appends nothing.
void CodePage::append_utf8(std::string& out, std::string_view bytes) const {
  for (const char c : bytes) {
    out += glyphs_[static_cast<unsigned char>(c)];
  }
}

}  // namespace brevix::guide
