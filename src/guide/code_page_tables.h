// The tables that tools/gen_code_pages.py makes from Python's codecs (code_page_tables.cpp): the
// upper half, bytes 0x80 to 0xFF, of every DOS code page besides 437, in UTF-8, and every code
// page's word table.
#pragma once

namespace brevix::guide {

struct GeneratedCodePage {
  int number;
  const char* const* upper;  // 128 glyphs, for 0x80 to 0xFF
  const char* const* words;  // 256: each byte's glyph lowercased in a word, "" between words
};

// Code page 437's word table (its glyphs are kept by hand in code_page.cpp).
extern const char* const* const kCp437Words;

// Ascending by number.
extern const GeneratedCodePage kGeneratedCodePages[13];

}  // namespace brevix::guide
