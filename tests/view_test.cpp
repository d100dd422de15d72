// The terminal viewer without a terminal: its model driven key by key over the sample guide,
// generated guides and damaged ones, its screen read back as text; lines laid out into a width;
// glyphs on terminals with and without UTF-8. (The search: view_search_test.cpp.)
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "guide/code_page.h"
#include "sample_guide.h"
#include "synthetic_guide.h"
#include "test_support.h"
#include "view/model.h"

namespace brevix {
namespace {

using build::GuideBuilder;
using build::SeeAlso;
using view::Key;
using view::KeyCode;
using view::Model;
using view::Mouse;
using namespace std::string_literals;

// The named keys that the tests press and that wander draws from; the menu code sits on kF10
// because F10 is what opens the menu bar, as the tour below checks.
const Key kUp{KeyCode::up}, kDown{KeyCode::down}, kLeft{KeyCode::left}, kRight{KeyCode::right},
    kEnter{KeyCode::enter}, kEsc{KeyCode::escape}, kF10{KeyCode::menu}, kHome{KeyCode::home},
    kEnd{KeyCode::end}, kPgDn{KeyCode::page_down}, kPgUp{KeyCode::page_up}, kTab{KeyCode::tab},
    kBackspace{KeyCode::backspace};

// A guide in memory with a model over it, and what it draws.
struct Viewer {
  // db is declared before g and m, so it is built first, and both of them are given pointers into
  // its bytes; declaring it later would hand them an empty vector. By default the viewer is 100 by
  // 30 with UTF-8 glyphs for code page 437.
  explicit Viewer(build::Bytes bytes, int cols = 100, int rows = 30, bool utf8 = true)
      : db(std::move(bytes)),
        g(guide::Guide::from_memory(db.data(), db.size())),
        m(g, view::Source::memory(db.data(), db.size(), "DEMO"),
          view::Glyphs(guide::CodePage::cp437(), utf8), {"DEMO.ng", "DEMO"}, cols, rows) {}

  // Builds the section index from a second memory source over the same bytes and hands it to the
  // model. Until this runs, the status row shows an ellipsis where the source file's name goes.
  void index() {
    m.set_index(view::SectionIndex::build(view::Source::memory(db.data(), db.size(), "DEMO")));
  }
  // Each key is run to completion before the next one is pressed. Only the last key's outcome is
  // returned, so a quit from an earlier key goes unreported.
  Model::Outcome press(std::initializer_list<Key> keys) {
    Model::Outcome o = Model::Outcome::go_on;
    for (const Key& k : keys) {
      o = m.key(k);
      finish();
    }
    return o;
  }
  // Types without finishing the model's work, so the typed text sits in the prompt until a later
  // press. Casting to unsigned char keeps bytes above 0x7F from becoming negative codes.
  void type(std::string_view text) {
    for (char c : text) {
      m.key(Key::of(static_cast<unsigned char>(c)));
    }
  }
  // Runs queued work until the model is idle, and builds the index whenever the model asks for one
  // it lacks.
  void finish() {
    while (m.busy()) {
      if (m.waits_for_index() && !m.index()) {
        index();
      }
      m.work();
    }
  }
  // Every read redraws the whole model into the canvas first, so the row reflects the latest key,
  // resize or mouse event.
  std::string row(int r) {
    m.draw(canvas);
    return canvas.row_text(r);
  }
  std::string screen() {
    m.draw(canvas);
    return canvas.text();
  }
  // Status and key help are the last two rows of the model's current height, so both follow a
  // resize.
  std::string status() { return row(m.rows() - 2); }
  std::string keys() { return row(m.rows() - 1); }

  build::Bytes db;
  guide::Guide g;
  Model m;
  view::Canvas canvas;
};

// ---- layout and glyphs

TEST(ViewLayout, LinesIntoAWidth) {
  struct Case {
    std::string line;
    int width;
    std::vector<std::string> rows;
  };
  // Worked cases: "two words here" at width 10 breaks after the space, so the first row keeps its
  // trailing space. A word longer than the width is cut hard, as in "abcdefghij". Width 0 lays out
  // like width 1, and an empty line still yields one empty row.
  const Case cases[] = {
      {"", 10, {""}},
      {"short", 10, {"short"}},
      {"exactly 10", 10, {"exactly 10"}},
      {"two words here", 10, {"two words ", "here"}},
      {"abcdefghijklmnop", 10, {"abcdefghij", "klmnop"}},
      {"col1      col2", 10, {"col1      ", "col2"}},
      {"a bcdefghijklm", 5, {"a ", "bcdef", "ghijk", "lm"}},
      {"xyz", 1, {"x", "y", "z"}},
      {"xyz", 0, {"x", "y", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " into " + std::to_string(c.width));
    const std::vector<std::string> lines = {"before", c.line, "after"};
    const view::Layout l(lines, c.width,
                         [](const std::string& s) -> const std::string& { return s; });
    std::vector<std::string> got;
    for (const view::Row& r : l.rows()) {
      // Only rows of the middle line are collected; start and length index into its text.
      if (r.line == 1) {
        got.push_back(
            c.line.substr(static_cast<std::size_t>(r.start), static_cast<std::size_t>(r.length)));
      }
    }
    EXPECT_EQ(got, c.rows);
    EXPECT_EQ(l.rows()[static_cast<std::size_t>(l.first_row(1))].line, 1);
    EXPECT_EQ(l.rows()[static_cast<std::size_t>(l.first_row(2))].line, 2);
    // A column equal to the line's length, one past its last character, still maps to a row of
    // that line, even for the empty line.
    EXPECT_EQ(l.rows()[static_cast<std::size_t>(l.row_of(1, static_cast<int>(c.line.size())))].line,
              1);
  }
}

TEST(ViewGlyphs, Utf8AndAsciiTerminals) {
  const view::Glyphs utf8(guide::CodePage::cp437(), true);
  const view::Glyphs ascii(guide::CodePage::cp437(), false);
  struct Case {
    unsigned char byte;
    char32_t on_utf8;
    char32_t on_ascii;
  };
  // Each case pairs a code-page byte with the character each terminal shows; the ASCII column
  // keeps the shape of the UTF-8 one where it can.
  const Case cases[] = {
      {'A', U'A', U'A'},       {0xC4, U'\u2500', U'-'}, {0xB3, U'\u2502', U'|'},
      {0xDA, U'\u250C', U'+'}, {0xCD, U'\u2550', U'='}, {0xBA, U'\u2551', U'|'},
      {0xDB, U'\u2588', U'#'}, {0xB1, U'\u2592', U'#'}, {0x82, U'\u00E9', U'e'},
      {0x9A, U'\u00DC', U'U'}, {0xE1, U'\u00DF', U's'}, {0x01, U'\u263A', U'o'},
      {0x00, U' ', U' '},      {0xFF, U'\u00A0', U' '}, {0xE3, U'\u03C0', U'p'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(utf8.of(c.byte), c.on_utf8);
    EXPECT_EQ(ascii.of(c.byte), c.on_ascii);
  }
  // Every byte shows something printable on both.
  for (int b = 0; b < 256; ++b) {
    // On ASCII terminals, all 256 bytes land in the printable range from space to tilde; on UTF-8
    // terminals they are bounded only below, so no control character is ever drawn.
    EXPECT_GE(ascii.of(static_cast<unsigned char>(b)), U' ');
    EXPECT_LT(ascii.of(static_cast<unsigned char>(b)), 0x7F);
    EXPECT_GE(utf8.of(static_cast<unsigned char>(b)), U' ');
  }
  // Typed characters back to the guide's bytes, for a search.
  EXPECT_EQ(utf8.byte_of(U'a'), 'a');
  // byte_of inverts of() for characters that the code page holds. A character with no byte gives
  // nullopt, which is how a search refuses it.
  EXPECT_EQ(utf8.byte_of(U'\u00E9'), 0x82);
  EXPECT_EQ(utf8.byte_of(U'\u2500'), 0xC4);
  EXPECT_EQ(utf8.byte_of(U'\u4E00'), std::nullopt);
  EXPECT_EQ(ascii.byte_of(U'a'), 'a');
  // An invalid byte such as a lone 0xFF decodes to U+FFFD instead of failing; encode_utf8 reverses
  // the decoding for valid text.
  EXPECT_EQ(view::decode_utf8("a\xC3\xA9\xE2\x94\x80\xFF"), U"a\u00E9\u2500\uFFFD");
  EXPECT_EQ(view::encode_utf8(U"a\u00E9\u2500"), "a\xC3\xA9\xE2\x94\x80");
}

// ---- the sample guide, as the tour in a real terminal goes

TEST(ViewModel, SampleGuideTour) {
  Viewer v(build::sample_guide());
  // The first menu's first item, before the guide has been read as a whole.
  EXPECT_EQ(v.row(0), " Brevix demo guide   Functions  Commands");
  EXPECT_NE(v.row(1).find("Functions \u203A Strings"), std::string::npos) << v.row(1);
  // Row 2 is the frame's first inner row: the border, then 32 characters of text padded with 66
  // spaces to 98 columns, then the border, for 100 columns in all.
  EXPECT_EQ(v.row(2), "\u2502 LEFT()      Leftmost characters" + std::string(66, ' ') + "\u2502");
  EXPECT_EQ(v.status(), " Brevix demo guide \u2502 \u2026 \u2502 line 1 of 4");
  v.index();
  EXPECT_EQ(v.status(), " Brevix demo guide \u2502 DEMO_000 \u2502 line 1 of 4");
  EXPECT_EQ(v.keys(),
            " \u2191\u2193 move  Enter open  Esc back  m menus  / search  ? keys  q quit");

  // A menu item.
  v.press({kF10, kDown});
  EXPECT_EQ(v.m.mode(), Model::Mode::menu);
  EXPECT_NE(v.row(3).find("Numbers"), std::string::npos);
  v.press({kEnter});
  EXPECT_NE(v.row(2).find("VAL()       Number from text"), std::string::npos);
  EXPECT_NE(v.row(1).find("Functions \u203A Numbers"), std::string::npos);
  // The bar.
  v.press({kDown});
  EXPECT_NE(v.status().find("line 2 of 2"), std::string::npos);
  v.press({kDown, kUp});
  EXPECT_NE(v.status().find("line 1 of 2"), std::string::npos);
  // A long entry, and the next one of its list.
  v.press({kEnter});
  EXPECT_NE(v.row(2).find("VAL(<text>)"), std::string::npos);
  EXPECT_NE(v.row(5).find("    ? VAL(\"12\")        // 12"), std::string::npos);
  EXPECT_NE(v.status().find("DEMO_001 \u2502 entry 1 of 2 \u00B7 4 lines"), std::string::npos);
  // With 30 rows, the status and key rows take the last two, so the frame's foot is row 27, and it
  // carries the see-also titles.
  EXPECT_NE(v.row(27).find("See also: STR() \u00B7 LEFT()"), std::string::npos);
  // '+' steps to the next entry of the list the long entry came from. At the last entry only a
  // message appears, and Left steps back.
  v.press({Key::of('+')});
  EXPECT_NE(v.row(2).find("STR(<number>)"), std::string::npos);
  EXPECT_NE(v.status().find("entry 2 of 2"), std::string::npos);
  v.press({Key::of('+')});
  EXPECT_EQ(v.keys(), " This is the last entry of the list.");
  v.press({kLeft});
  EXPECT_NE(v.row(2).find("VAL(<text>)"), std::string::npos);
  // See-also: the pick list, and a title followed.
  v.press({Key::of('s')});
  EXPECT_EQ(v.m.mode(), Model::Mode::see_also);
  const std::string picker = v.screen();
  EXPECT_NE(picker.find("See also"), std::string::npos);
  EXPECT_NE(picker.find("\u2502 STR()"), std::string::npos);
  EXPECT_NE(picker.find("\u2502 LEFT()"), std::string::npos);
  v.press({kDown, kEnter});
  EXPECT_NE(v.row(2).find("LEFT(<text>, <count>)"), std::string::npos);
  EXPECT_NE(v.row(1).find("See also: LEFT()"), std::string::npos);
  // Found by the index: the list it belongs to, though a see-also title led here.
  EXPECT_NE(v.status().find("DEMO_000 \u2502 entry 1 of 3"), std::string::npos) << v.status();
  // A depth of 4 counts the first screen, the Numbers list, the VAL entry and LEFT. The '+' and
  // Left steps before it therefore replaced the entry screen rather than adding one.
  EXPECT_EQ(v.m.depth(), 4u);
  // Back twice: the list, with the bar where it was.
  v.press({kEsc, kBackspace});
  EXPECT_NE(v.row(2).find("VAL()       Number from text"), std::string::npos);
  EXPECT_NE(v.status().find("line 1 of 2"), std::string::npos);
  EXPECT_EQ(v.m.depth(), 2u);

  // Search: forward from here, then on around the end, then back.
  v.press({Key::of('/')});
  EXPECT_EQ(v.keys(), " Search:");
  // Typed in capitals, the text still matches "Conversions", so the search ignores case.
  v.type("CONVERS");
  v.press({kEnter});
  EXPECT_NE(v.row(2).find("Conversions"), std::string::npos);
  EXPECT_NE(v.status().find("DEMO_003"), std::string::npos);
  EXPECT_EQ(v.keys(), " Found \"CONVERS\": n next, N previous");
  v.m.draw(v.canvas);
  // Columns 2 to 8 are seven cells, the length of CONVERS, starting after the border and the
  // leading space; column 9 is plain text again.
  for (int c = 2; c < 9; ++c) {
    EXPECT_EQ(v.canvas.at(2, c).role, view::Role::match) << c;
  }
  EXPECT_EQ(v.canvas.at(2, 9).role, view::Role::text);
  v.press({Key::of('n')});
  EXPECT_NE(v.status().find("DEMO_000 \u2502 line 4 of 4"), std::string::npos);
  EXPECT_NE(v.keys().find("went on from the start of the guide"), std::string::npos);
  const std::size_t depth = v.m.depth();
  v.press({Key::of('N')});
  EXPECT_NE(v.status().find("DEMO_003"), std::string::npos);
  EXPECT_EQ(v.m.depth(), depth) << "a match replaces the screen of the match before";
  // Because matches replace one another, a single Esc leaves the whole search and returns to the
  // list.
  v.press({kEsc});
  EXPECT_NE(v.row(2).find("VAL()       Number from text"), std::string::npos);

  // Sizes.
  v.m.resize(80, 24);
  // At 80 columns the inner leading space is gone: 28 characters plus 50 spaces fill the 78
  // columns between the borders.
  EXPECT_EQ(v.row(2), "\u2502VAL()       Number from text" + std::string(50, ' ') + "\u2502");
  EXPECT_EQ(
      v.row(21), "\u2514" + [] {
        std::string s;
        for (int k = 0; k < 78; ++k)
          s += "\u2500";
        return s;
      }() + "\u2518");
  // With 24 rows the frame's foot is row 21 and the status is row 22; at 50 rows the status is row
  // 48.
  EXPECT_NE(v.row(22).find("DEMO_001"), std::string::npos);
  v.m.resize(160, 50);
  EXPECT_NE(v.row(48).find("DEMO_001"), std::string::npos);
  // The keys, with the guide's title and credits, closed by any key.
  v.press({Key::of('?')});
  const std::string keys = v.screen();
  EXPECT_NE(keys.find("go back the way you came"), std::string::npos);
  EXPECT_NE(keys.find("\u2502 Brevix demo guide"), std::string::npos);
  EXPECT_NE(keys.find("\u2502 A small guide built by Brevix's own guide builder,"),
            std::string::npos);
  EXPECT_EQ(keys.find("could not be read"), std::string::npos);
  // The first q only closes the keys screen, as any key would; the second q quits.
  v.press({Key::of('q')});
  EXPECT_EQ(v.m.mode(), Model::Mode::entry);
  EXPECT_EQ(v.press({Key::of('q')}), Model::Outcome::quit);
}

TEST(ViewModel, MenusAndTheirKeys) {
  Viewer v(build::sample_guide(), 80, 24);
  v.index();
  // Alt with a letter opens the menu whose title begins with it. Right from the last menu wraps
  // around to the first.
  v.press({Key::alt('c')});
  EXPECT_EQ(v.m.mode(), Model::Mode::menu);
  EXPECT_NE(v.row(2).find("Files"), std::string::npos);
  v.press({kRight});  // around to the first menu
  EXPECT_NE(v.row(2).find("Strings"), std::string::npos);
  v.press({kLeft, kEnter});
  EXPECT_NE(v.row(2).find("Files are opened, read and closed"), std::string::npos);
  EXPECT_NE(v.status().find("DEMO_002"), std::string::npos);
  EXPECT_NE(v.row(4).find("OPEN     Opens a file"), std::string::npos);
  v.press({Key::of('m'), kEsc});
  EXPECT_EQ(v.m.mode(), Model::Mode::entry);
  v.press({Key::alt('x')});
  EXPECT_EQ(v.keys(), " No menu begins with that letter.");
  // Back to the start, and no further.
  v.press({kEsc, kEsc});
  EXPECT_EQ(v.keys(), " This is the first screen; q quits.");
  // A line without a target.
  v.press({kDown, kDown, kEnter});
  EXPECT_EQ(v.keys(), " This line leads nowhere.");
  // A line that leads to the first entry of another file: the additional file.
  v.press({kDown, kEnter});
  EXPECT_NE(v.row(2).find("Conversions"), std::string::npos);
  EXPECT_NE(v.status().find("DEMO_003"), std::string::npos);
}

TEST(ViewModel, Mouse) {
  Viewer v(build::sample_guide());
  v.index();
  // Mouse events give kind, row and column. Row 3 is the list's second line, because row 2 holds
  // the first. A click on a line away from the bar moves the bar there; a click on the bar opens
  // the line.
  v.m.mouse({Mouse::press, 3, 10});  // the second line: the bar moves there
  EXPECT_EQ(v.m.screen().bar, 1);
  v.m.mouse({Mouse::press, 3, 10});  // again: it opens
  EXPECT_NE(v.row(2).find("RIGHT(<text>, <count>)"), std::string::npos);
  v.press({kEsc});
  // The first list has four lines, so wheel down stops at the last line, bar 3, and wheel up stops
  // at the first, bar 0.
  v.m.mouse({Mouse::wheel_down, 5, 5});
  EXPECT_EQ(v.m.screen().bar, 3);
  v.m.mouse({Mouse::wheel_up, 5, 5});
  EXPECT_EQ(v.m.screen().bar, 0);
  // A menu's title in the bar opens it; an item opens its entry.
  const std::size_t commands = v.row(0).find("Commands");
  v.m.mouse({Mouse::press, 0, static_cast<int>(commands)});
  EXPECT_EQ(v.m.mode(), Model::Mode::menu);
  v.m.mouse({Mouse::press, 2, static_cast<int>(commands) + 1});
  EXPECT_NE(v.row(2).find("Files are opened"), std::string::npos);
  // The see-also titles at the frame's foot open the pick list; a click follows a title.
  v.m.mouse({Mouse::press, 27, 10});
  ASSERT_EQ(v.m.mode(), Model::Mode::see_also);
  v.m.draw(v.canvas);
  int row = 0;
  for (int r = 0; r < v.canvas.rows(); ++r) {
    if (v.canvas.row_text(r).find("\u2502 Conversions") != std::string::npos) {
      row = r;
    }
  }
  ASSERT_GT(row, 0);
  v.m.mouse({Mouse::press, row, 50});
  EXPECT_NE(v.row(2).find("Conversions"), std::string::npos);
}

TEST(ViewModel, AsciiTerminal) {
  Viewer v(build::sample_guide(), 80, 24, false);
  v.index();
  // ASCII glyphs draw the corners as '+', the lines as '-' and '|', and the path arrow as '>'.
  EXPECT_EQ(v.row(1).substr(0, 26), "+- Functions > Strings ---");
  EXPECT_EQ(v.row(2).substr(0, 2), "|L");
  EXPECT_EQ(v.status(), " Brevix demo guide | DEMO_000 | line 1 of 4");
  EXPECT_EQ(v.keys(), " Up/Dn move  Enter open  Esc back  m menus  / search  ? keys  q quit");
  v.press({kEnter});
  EXPECT_NE(v.row(21).find("See also: RIGHT() - VAL()"), std::string::npos);
  // Typed characters the terminal cannot show are refused in a search.
  v.press({Key::of('/'), Key::of(U'\u00E9')});
  EXPECT_EQ(v.keys(), " Search:    That character does not occur in this code page.");
}

// ---- damaged guides: random keys, never a crash, the damage said

// Presses random keys (and now and then a mouse event or a new size) and draws after each.
void wander(Viewer& v, std::mt19937& rng, int steps) {
  // Besides the movement keys, the table holds help, Alt letters and a box-drawing character to
  // type into prompts. It has no q, so any quit is a failure.
  static const Key keys[] = {kUp,
                             kDown,
                             kLeft,
                             kRight,
                             kEnter,
                             kEsc,
                             kF10,
                             kHome,
                             kEnd,
                             kPgDn,
                             kPgUp,
                             kTab,
                             kBackspace,
                             Key::of('+'),
                             Key::of('-'),
                             Key::of('s'),
                             Key::of('m'),
                             Key::of('n'),
                             Key::of('N'),
                             Key::of('?'),
                             Key::of('/'),
                             Key::of('e'),
                             Key::alt('m'),
                             Key::alt('f'),
                             Key{KeyCode::help},
                             Key::of(U'\u2500')};
  // In half the runs the index arrives only midway, so keys are tried both without it and with it.
  const bool index_late = rng() % 2 == 0;
  for (int s = 0; s < steps; ++s) {
    // One step in 40 resizes to a random size, zero included; one in 40 sends a mouse event whose
    // row or column can be -1; the rest press keys.
    const unsigned what = rng() % 40;
    if (what == 0) {
      v.m.resize(static_cast<int>(rng() % 170), static_cast<int>(rng() % 60));
    } else if (what == 1) {
      v.m.mouse({static_cast<Mouse::Kind>(rng() % 3), static_cast<int>(rng() % 32) - 1,
                 static_cast<int>(rng() % 102) - 1});
    } else if (v.m.key(keys[rng() % std::size(keys)]) == Model::Outcome::quit) {
      ADD_FAILURE() << "quit without q";
    }
    if (index_late && s == steps / 2 && !v.m.index()) {
      v.index();
    }
    while (v.m.busy()) {
      if (v.m.waits_for_index() && !v.m.index()) {
        v.index();
      }
      // Small work slices make the model resume its work many times between draws.
      v.m.work(1 << 10);
    }
    v.m.draw(v.canvas);
    // The canvas must match the model's size even after a resize to zero.
    ASSERT_EQ(v.canvas.rows(), v.m.rows());
    ASSERT_EQ(v.canvas.cols(), v.m.cols());
  }
}

// Shows the first screen, index or not; then wanders 60 steps, restores 100 by 30, and checks that
// the damage is named and that Esc then q quits from whatever state the wander left.
void check_damaged(const build::Bytes& db, std::mt19937& rng, const std::string& what) {
  SCOPED_TRACE(what);
  Viewer v(db);
  if (rng() % 2 == 0) {
    v.index();
  }
  const std::string first = v.screen();
  // A first screen that shows no entry must say that nothing can be shown.
  if (!v.m.shows_entry()) {
    // What cannot be read is said, and where.
    EXPECT_NE(first.find("Nothing can be shown here."), std::string::npos) << first;
  }
  wander(v, rng, 60);
  v.m.resize(100, 30);
  v.press({kEsc});
  if (v.m.index() && v.m.index()->damaged()) {
    EXPECT_NE(v.status().find("damaged guide"), std::string::npos) << v.status();
  }
  EXPECT_EQ(v.press({kEsc, Key::of('q')}), Model::Outcome::quit);
}

TEST(ViewDamaged, CutShortAtEveryOffset) {
  std::mt19937 rng(11);
  for (const auto& make : {build::make_sample, build::make_lines_guide}) {
    const build::Bytes db = build::build_guide(make);
    // Every length from empty to whole is tried, for both guides.
    for (std::size_t cut = 0; cut <= db.size(); ++cut) {
      check_damaged(build::Bytes(db.begin(), db.begin() + static_cast<long>(cut)), rng,
                    "cut at " + std::to_string(cut));
    }
  }
}

TEST(ViewDamaged, FieldsChanged) {
  std::mt19937 rng(12);
  for (const auto& make : {build::make_sample, build::make_lines_guide}) {
    std::vector<build::Field> fields;
    const build::Bytes db = build::build_guide(make, fields);
    const long length = static_cast<long>(db.size());
    for (const build::Field& f : fields) {
      std::vector<long> values;
      switch (f.kind) {
        case build::Field::type:
          values = {0, 1, 2, 3};
          break;
        case build::Field::number:
          // Edge values per field: the type codes 0 to 3; a number off by one either way, zero,
          // one, and the largest for its width; a target that is negative, zero, at the last byte,
          // at the end, or past it.
          values = {0, 1, f.value - 1L, f.value + 1L, f.width == 1 ? 255 : 65535};
          break;
        case build::Field::target:
          values = {-1, 0, 400, length - 1, length, length + 1000};
          break;
      }
      for (long value : values) {
        build::Bytes damaged = db;
        for (int k = 0; k < f.width; ++k) {
          // Byte k of the value, lowest first, is written at offset plus k and XORed with
          // kCodeKey. -1 becomes all 0xFF before the XOR.
          damaged[static_cast<std::size_t>(f.offset + k)] = static_cast<std::uint8_t>(
              ((static_cast<unsigned long>(value) >> (8 * k)) & 0xFF) ^ kCodeKey);
        }
        check_damaged(damaged, rng,
                      "field at " + std::to_string(f.offset) + " set to " + std::to_string(value));
      }
    }
  }
}

TEST(ViewDamaged, RandomBytesAndCutGeneratedGuides) {
  std::mt19937 rng(13);
  const build::Bytes whole = build::synthetic_guide(64 << 10, 5);
  for (int round = 0; round < 60; ++round) {
    build::Bytes db = whole;
    if (round % 3 == 0) {
      // Every third round cuts the guide to a random length that keeps the header; then 1 to 8
      // bytes past the header are overwritten.
      db.resize(kHeaderBytes + rng() % (db.size() - kHeaderBytes));
    }
    for (int k = 0; k < 1 + round % 8; ++k) {
      db[kHeaderBytes + rng() % (db.size() - kHeaderBytes)] = static_cast<std::uint8_t>(rng());
    }
    check_damaged(db, rng, "round " + std::to_string(round));
  }
  // Bytes that were never a guide, and nothing at all.
  for (int round = 0; round < 20; ++round) {
    // Junk of 0 to 2999 random bytes, the empty case included.
    build::Bytes junk(rng() % 3000);
    for (auto& b : junk) {
      b = static_cast<std::uint8_t>(rng());
    }
    check_damaged(junk, rng, "junk " + std::to_string(round));
  }
}

TEST(ViewDamaged, SaysWhyASectionCannotBeShown) {
  // The sample guide cut inside its second file: the first screen shows, the second file's
  // entries cannot.
  const build::Bytes db = build::sample_guide();
  // The cut falls 40 bytes into the section at byte 914, as the expected message confirms.
  Viewer v(build::Bytes(db.begin(), db.begin() + 914 + 40));
  v.index();
  EXPECT_NE(v.row(2).find("LEFT()"), std::string::npos);
  EXPECT_NE(v.status().find("damaged guide"), std::string::npos) << v.status();
  v.press({kF10, kDown, kEnter});
  // 27 characters of message plus 71 spaces fill the 98 inner columns.
  EXPECT_EQ(v.row(2), "\u2502 Nothing can be shown here." + std::string(71, ' ') + "\u2502");
  EXPECT_NE(v.row(3).find("Byte 914: the section runs past the end of the database."),
            std::string::npos);
  // For an unreadable section, the status gives its byte offset instead of a line count.
  EXPECT_NE(v.status().find("DEMO_001 \u2502 byte 914"), std::string::npos) << v.status();
  // The keys list what could not be read.
  v.press({Key{KeyCode::help}});
  const std::string keys = v.screen();
  EXPECT_NE(keys.find("Parts of this guide could not be read:"), std::string::npos) << keys;
  // The help lists each unreadable part along with what leads to it, here a menu item.
  EXPECT_NE(keys.find("byte 914: the first section of source file DEMO_001, which menu item "
                      "\"Numbers\" opens"),
            std::string::npos)
      << keys;
  v.press({kEsc});

  // A guide of nothing but a header.
  Viewer empty(build::Bytes(db.begin(), db.begin() + kHeaderBytes));
  empty.index();
  EXPECT_NE(empty.row(3).find("This guide holds no entries."), std::string::npos);
  // Keys pressed with nothing to act on are each answered by a message; only the last one, for
  // '+', is checked.
  empty.press({kDown, kEnter, Key::of('m'), Key::of('s'), Key::of('+')});
  EXPECT_EQ(empty.keys(), " - and + step through the entries of a list: open a line first.");
}

}  // namespace
}  // namespace brevix
