#include <gtest/gtest.h>

#include "convert/menu_pass.h"
#include "test_support.h"

namespace brevix {
namespace {

using build::GuideBuilder;
using build::Item;
using namespace std::string_literals;
using testing::run_front;

// Menus over one long entry that every item points to.
build::Bytes guide_with_menus(
    const std::string& title, const std::vector<std::string>& credits,
    const std::vector<std::pair<std::string, std::vector<std::string>>>& menus) {
  return build::build_guide([&](GuideBuilder& g) {
    g.header(title, credits);
    for (const auto& [menu_title, prompts] : menus) {
      std::vector<Item> items;
      for (const auto& p : prompts) {
        items.push_back({p, g.at("entry")});
      }
      g.menu(menu_title, items);
    }
    g.label("entry");
    g.long_entry("x\0"s);
  });
}

std::string item(const std::string& prompt, int filler, const std::string& name) {
  return std::string(7, ' ') + prompt + std::string(static_cast<std::size_t>(filler), ' ') + " " +
         name + ".ngo\r\n";
}

TEST(MenuPass, WorkedExampleByteForByte) {
  auto db = guide_with_menus(
      "Demo guide", {"Example credits line"},
      {{"Functions", {"Strings", "Numbers"}}, {"Commands", {"Files", "Printing", "Screen"}}});
  auto r = run_front(db, true, "demo");
  ASSERT_EQ(r.error, Error::none) << r.console;
  const std::string expected =
      "!name: Demo guide\r\n!credits:\r\nExample credits line\r\n"
      "\r\n\r\n\r\n\r\n"
      "\r\n!menu: Functions\r\n" +
      item("Strings", 26, "demo_000") + item("Numbers", 26, "demo_001") +
      "\r\n!menu: Commands\r\n" + item("Files", 28, "demo_002") + item("Printing", 25, "demo_003") +
      item("Screen", 27, "demo_004");
  EXPECT_EQ(r.menu, expected);
  EXPECT_EQ(item("Strings", 26, "demo_000").size(), 53u + 2);
  EXPECT_EQ(r.batch,
            "ngc demo_000\r\nngc demo_001\r\nngc demo_002\r\nngc demo_003\r\nngc demo_004\r\n");
  EXPECT_EQ(r.console.substr(r.console.find("\nBrevix")),
            "\nBrevix detected 5 + 0 source files ...\n\n    writing batch & menu file...");
}

// The 40-column layout: filler spaces up to column 40, none for longer prompts.
TEST(MenuPass, ItemLineLayout) {
  const std::string p33(33, 'a');
  const std::string p34(34, 'b');
  const std::string p50(50, 'c');
  auto db = guide_with_menus("", {}, {{"M", {p33, p34, "", p50}}});
  auto r = run_front(db, true, "LAYOUT");
  ASSERT_EQ(r.error, Error::none) << r.console;
  EXPECT_EQ(r.menu.substr(r.menu.find("!menu: M\r\n") + 10),
            item(p33, 0, "LAYO_000") + item(p34, 0, "LAYO_001") + item("", 33, "LAYO_002") +
                item(p50, 0, "LAYO_003"));
  EXPECT_EQ(item(p33, 0, "LAYO_000").find("LAYO"), 41u);  // the name begins in column 42
  EXPECT_EQ(item(p34, 0, "LAYO_001").size(), 7 + 34 + 13 + 2u);
}

// Header fields: zero bytes are left out wherever they stand; a field of zero bytes gives an
// empty line; all five credit lines are always there.
TEST(MenuPass, HeaderFieldsDropEveryZeroByte) {
  auto db = guide_with_menus("ab\0\0cd"s, {""s, "x\0y"s, "", "", "last"}, {{"M", {"p"}}});
  auto r = run_front(db, true);
  ASSERT_EQ(r.error, Error::none) << r.console;
  EXPECT_EQ(r.menu.substr(0, r.menu.find("\r\n!menu")),
            "!name: abcd\r\n!credits:\r\n\r\nxy\r\n\r\n\r\nlast\r\n");
  db = guide_with_menus("", {}, {{"M", {"p"}}});
  r = run_front(db, true);
  EXPECT_EQ(r.menu.substr(0, 20), "!name: \r\n!credits:\r\n");
}

// Menus with 0 or 1 items give their menu line and no item; the numbering runs on.
TEST(MenuPass, MenusWithoutItemsAndNumberingAcrossMenus) {
  auto db = build::build_guide([](GuideBuilder& g) {
    g.header("T");
    g.menu("Empty", {}, 0);
    g.menu("One", {{"a", g.at("e")}, {"b", g.at("e")}});
    g.menu("Title only", {});
    g.menu("Two", {{"c", g.at("e")}});
    g.label("e");
    g.long_entry("x\0"s);
  });
  auto r = run_front(db, true, "NUM");
  ASSERT_EQ(r.error, Error::none) << r.console;
  EXPECT_EQ(r.menu.substr(r.menu.find("\r\n!menu")),
            "\r\n!menu: Empty\r\n\r\n!menu: One\r\n" + item("a", 32, "NUM_000") +
                item("b", 32, "NUM_001") + "\r\n!menu: Title only\r\n\r\n!menu: Two\r\n" +
                item("c", 32, "NUM_002"));
  EXPECT_EQ(r.batch, "ngc NUM_000\r\nngc NUM_001\r\nngc NUM_002\r\n");
}

// Titles and prompts are copied byte for byte: 0xFF, CR and LF are ordinary bytes here.
TEST(MenuPass, MenuStringsAreCopiedAsTheyAre) {
  auto db = guide_with_menus("", {}, {{"a\xff\r\nb", {"p\xff\r"}}});
  auto r = run_front(db, true, "RAW");
  ASSERT_EQ(r.error, Error::none);
  EXPECT_EQ(r.menu.substr(r.menu.find("\r\n!menu")),
            "\r\n!menu: a\xff\r\nb\r\n" + item("p\xff\r", 30, "RAW_000"));
}

// A database without menus reaches the menu pass only when it ends behind its header.
TEST(MenuPass, NoMenuSection) {
  GuideBuilder g;
  g.header("Alone", {"c"});
  auto r = run_front(g.bytes(), true, "NONE");
  ASSERT_EQ(r.error, Error::none);
  EXPECT_EQ(r.menu, "!name: Alone\r\n!credits:\r\nc\r\n\r\n\r\n\r\n\r\n");
  EXPECT_EQ(r.batch, "");
}

// A menu title or prompt cut off by the end of the database stops at the end of the input.
TEST(MenuPass, CutOffMenuStringStopsAtTheEnd) {
  auto whole = guide_with_menus("", {}, {{"Menu title", {"a prompt"}}});
  for (std::size_t cut : {400u, 420u, 430u, 440u}) {
    build::Bytes db(whole.begin(), whole.begin() + static_cast<long>(cut));
    auto r = run_front(db, false);
    EXPECT_EQ(r.error, Error::header_length) << cut;
  }
}

}  // namespace
}  // namespace brevix
