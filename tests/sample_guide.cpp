/*
 * Recipes that lay test guides down on a GuideBuilder in reading order: a header with name and
 * credits, then menus, then labelled short and long entries, where g.at may name labels that are
 * placed further down. sample_guide turns make_sample into bytes through build_guide. In entry
 * text each line ends with NUL, and a 0xFF byte followed by a count stands for that many spaces.
 */
#include "sample_guide.h"

namespace brevix::build {

Bytes sample_guide() {
  return build_guide(make_sample);
}

void make_sample(GuideBuilder& g) {
  using namespace std::string_literals;
  {
    g.header("Brevix demo guide",
             {"A small guide built by Brevix's own guide builder,",
              "to show a conversion from end to end.", "", "", "Public domain"});
    g.menu("Functions", {{"Strings", g.at("strings")}, {"Numbers", g.at("numbers")}});
    g.menu("Commands", {{"Files", g.at("files")}});

    g.label("strings");
    // The empty line with target -1 leads nowhere, and the conversion writes it as a bare !short:
    // line.
    g.short_entry({{"LEFT()      Leftmost characters", g.at("left")},
                   {"RIGHT()     Rightmost characters", g.at("right")},
                   {"", -1},
                   {"Conversions between strings and numbers", g.at("conversions")}});
    g.label("left");
    // VAL() lies in the file that the Numbers item opens, so this see-also crosses files.
    g.long_entry("LEFT(<text>, <count>)\0\0Returns the first <count> characters of <text>.\0"s,
                 std::vector<SeeAlso>{{"RIGHT()", g.at("right")}, {"VAL()", g.at("val")}});
    g.label("right");
    g.long_entry("RIGHT(<text>, <count>)\0\0Returns the last <count> characters of <text>.\0"s,
                 std::vector<SeeAlso>{{"LEFT()", g.at("left")}});

    g.label("numbers");
    g.short_entry({{"VAL()       Number from text", g.at("val")},
                   {"STR()       Text from number", g.at("str")}});
    g.label("val");
    // \xFF\x04 and \xFF\x08 expand to 4 and 8 spaces in the converted example line.
    g.long_entry("VAL(<text>)\0\0Example:\0\xFF\x04? VAL(\"12\")\xFF\x08// 12\0"s,
                 std::vector<SeeAlso>{{"STR()", g.at("str")}, {"LEFT()", g.at("left")}});
    g.label("str");
    g.long_entry("STR(<number>)\0\0Returns <number> as text.\0"s);

    g.label("files");
    // The Files item leads straight to this long entry, with no short entry before it.
    g.long_entry(
        "Files are opened, read and closed with the commands below.\0\0"
        "OPEN\xFF\x05Opens a file\0CLOSE\xFF\x04"
        "Closes it\0"s,
        std::vector<SeeAlso>{{"Conversions", g.at("conversions")}});

    // Reached only from a short entry line and a see-also, never from a menu, so it is found as an
    // additional file.
    g.label("conversions");
    g.long_entry("Conversions\0\0See VAL() and STR().\0"s,
                 std::vector<SeeAlso>{{"VAL()", g.at("val")}, {"STR()", g.at("str")}});
  }
}

void make_lines_guide(GuideBuilder& g) {
  using namespace std::string_literals;
  g.header("Lines");
  g.menu("M", {{"a", g.at("a")}, {"b", g.at("b")}});
  g.label("a");
  g.short_entry({{"none", -1}, {"here", g.at("l")}, {"beyond", g.at("x")}, {"run\xFF\x03", -1}});
  g.label("l");
  g.long_entry("text\0\0\xFF\x05x\0"s, std::vector<SeeAlso>{{"a", g.at("a")}, {"x", g.at("x")}});
  // A long entry that no line leads to, with an empty see-also block.
  g.long_entry("alone\0"s, std::vector<SeeAlso>{});
  g.label("b");
  g.short_entry({{"last", g.at("bl")}});
  g.label("bl");
  g.long_entry("bl\0"s);
  g.label("x");
  g.long_entry("x\0"s);
}

void make_art_guide(GuideBuilder& g) {
  using namespace std::string_literals;
  const std::string blocks(24, '\xDB');
  const std::string rule(22, '\xCD');
  // Each boxed credit line is 24 bytes: a corner or side byte, 22 bytes inside, and another at the
  // end.
  g.header("Art guide", {"\xC9"s + rule + "\xBB", "\xBA  Drawn with blocks   \xBA",
                         "\xBA  and box lines.      \xBA", "\xC8"s + rule + "\xBC", ""});
  g.menu("Pictures", {{"Blocks and boxes", g.at("list")}});
  g.label("list");
  g.short_entry({{"Blocks      Rows of full blocks", g.at("blocks")}});
  g.label("blocks");
  g.long_entry("Blocks\0\0"s + blocks + "\0"s + blocks + "\0"s + blocks + "\0"s + blocks + "\0"s +
               std::string(24, '\xDF') + "\0"s + std::string(24, '\xDC') + "\0\0"s + "\xC9"s +
               rule + "\xBB\0"s + "\xBA \xB3 columns \xB3 join  \xBA\0"s +
               "\xBA \xB3         \xB3       \xBA\0"s + "\xC8"s + rule + "\xBC\0"s);
}

}  // namespace brevix::build
