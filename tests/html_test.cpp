// The HTML edition: glyphs and escaping, the command end to end, the sample guide's site as
// checked in, and the site checker over generated guides.
#include <gtest/gtest.h>

#include <filesystem>

#include "brevix_version.h"
#include "guide/recognize.h"
#include "guide/salvage_walk.h"
#include "html/glyphs.h"
#include "html/page_plan.h"
#include "html/program.h"
#include "html/search_index.h"
#include "html/site.h"
#include "sample_guide.h"
#include "site_checker.h"
#include "synthetic_guide.h"
#include "test_support.h"

namespace brevix {
namespace {

namespace fs = std::filesystem;
using build::GuideBuilder;
using build::SeeAlso;
using namespace std::string_literals;

// ---- Glyphs.

TEST(HtmlGlyphs, EveryByteIsAPrintableGlyph) {
  struct Case {
    unsigned char byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00, " "},      {0x01, "\u263A"}, {0x02, "\u263B"}, {0x03, "\u2665"}, {0x07, "\u2022"},
      {0x0A, "\u25D9"}, {0x0D, "\u266A"}, {0x1A, "\u2192"}, {0x1B, "\u2190"}, {0x1F, "\u25BC"},
      {0x20, " "},      {'A', "A"},       {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0xB0, "\u2591"},
      {0xB3, "\u2502"}, {0xC4, "\u2500"}, {0xC9, "\u2554"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"},
      {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(guide::CodePage::cp437().glyph(c.byte), c.utf8) << static_cast<int>(c.byte);
  }
  // All 256: one character of valid UTF-8 each, never a control character, all different but
  // for the blank of 0x00 and the space.
  std::set<std::string> seen;
  for (int b = 0; b < 256; ++b) {
    const std::string g(guide::CodePage::cp437().glyph(static_cast<unsigned char>(b)));
    std::string why;
    EXPECT_TRUE(testing::site_detail::valid_text(g, why)) << b << " " << why;
    EXPECT_NE(g, "\n");
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 255u);
}

// The code pages the escaping tests run in: the site's default, one with other letters in the
// upper half, and one with bytes it leaves undefined (shown as U+FFFD).
const guide::CodePage* const kPages[] = {&guide::CodePage::cp437(), guide::CodePage::find(866),
                                         guide::CodePage::find(869)};

// Another code page gives other glyphs in the upper half only.
TEST(HtmlGlyphs, CodePageOfTheSite) {
  const guide::CodePage& cp866 = *guide::CodePage::find(866);
  std::string h;
  html::append_html(h, "\x01<\x8F\xAF\xC9\xFF", cp866);
  EXPECT_EQ(h, "\u263A&lt;\u041F\u043F\u2554\u00A0");
  std::string in437;
  html::append_html(in437, "\x8F", guide::CodePage::cp437());
  EXPECT_EQ(in437, "\u00C5");
}

// Long runs take the sixteen-byte path: every byte, at every place of a run, comes out as it
// does alone.
TEST(HtmlGlyphs, RunsEscapeAsSingleBytes) {
  for (const guide::CodePage* page : kPages) {
    for (int b = 1; b < 256; ++b) {
      for (std::size_t at = 0; at < 40; at += 7) {
        std::string text(40, 'x');
        text[at] = static_cast<char>(b);
        std::string alone;
        for (char c : text) {
          html::append_html(alone, std::string_view(&c, 1), *page);
        }
        std::string whole;
        html::append_html(whole, text, *page);
        EXPECT_EQ(whole, alone) << page->number() << " " << b << " at " << at;
        // Stored XOR a key, decoded as it is escaped, behind text already there.
        std::string stored = text;
        for (char& c : stored) {
          c = static_cast<char>(c ^ 0x1A);
        }
        std::string decoded = "<p>";
        html::append_html_xor(decoded, reinterpret_cast<const std::uint8_t*>(stored.data()),
                              stored.size(), 0x1A, *page);
        EXPECT_EQ(decoded, "<p>" + alone) << page->number() << " " << b << " at " << at;
        std::string js_alone;
        for (char c : text) {
          html::append_js(js_alone, std::string_view(&c, 1), *page);
        }
        std::string js_whole;
        html::append_js(js_whole, text, *page);
        EXPECT_EQ(js_whole, js_alone) << page->number() << " " << b << " at " << at;
      }
    }
  }
}

// A line's words as a label: space runs as one space, none at the ends, each byte escaped as it
// is alone, wherever the spaces and the bytes that grow fall in or behind a block of sixteen.
TEST(HtmlGlyphs, WordsJoinedByOneSpace) {
  const std::string pieces[] = {" ", "  ",   "   ",  "ab",   "Word",
                                "x", "&",    "<",    "\\",   "\"",
                                "'", "\x82", "\xFF", "\x01", "0123456789abcdefg"};
  std::uint32_t state = 7;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = static_cast<int>(state % 24);
    for (int k = 0; k < count; ++k) {
      state = state * 1103515245u + 12345u;
      text += pieces[(state >> 16) % std::size(pieces)];
    }
    state = state * 1103515245u + 12345u;
    for (const guide::CodePage* page : kPages) {
      std::string html_expected = "[";
      std::string js_expected = "[";
      bool first = true;
      std::size_t k = 0;
      while (k < text.size()) {
        const std::size_t e = std::min(text.find(' ', k), text.size());
        if (e > k) {
          html_expected += first ? "" : " ";
          js_expected += first ? "" : " ";
          first = false;
          html::append_html(html_expected, text.substr(k, e - k), *page);
          html::append_js(js_expected, text.substr(k, e - k), *page);
        }
        k = e + 1;
      }
      std::string html_words = "[";
      html::append_words_html_escaped(html_words, text, *page);
      EXPECT_EQ(html_words, html_expected) << ::testing::PrintToString(text);
      std::string js_words = "[";
      html::append_words_js(js_words, text, *page);
      EXPECT_EQ(js_words, js_expected) << ::testing::PrintToString(text);
    }
  }
}

// Texts made only of bytes that grow: the decoding escape makes room as it goes.
TEST(HtmlGlyphs, DecodingEscapeOfGrowingBytes) {
  for (const guide::CodePage* page : kPages) {
    for (const char grows : {'"', '\x01', '\xC4', '\x80'}) {
      for (const std::size_t n : {1u, 15u, 16u, 17u, 100u, 1000u}) {
        const std::string text(n, grows);
        std::string expected;
        html::append_html(expected, text, *page);
        std::string stored = text;
        for (char& c : stored) {
          c = static_cast<char>(c ^ 0x55);
        }
        std::string decoded;
        html::append_html_xor(decoded, reinterpret_cast<const std::uint8_t*>(stored.data()), n,
                              0x55, *page);
        EXPECT_EQ(decoded, expected)
            << page->number() << " " << static_cast<int>(grows) << " x" << n;
      }
    }
  }
}

// The plain characters of stored text: up to `last` or a line end or space run (0x00, 0xFF
// decoded), wherever they fall in or behind a block, escaped as append_html escapes them.
TEST(HtmlGlyphs, DecodingEscapeStopsAtLineEndsAndSpaceRuns) {
  constexpr std::uint8_t kKey = 0x1A;
  for (const guide::CodePage* page : kPages) {
    for (const unsigned char stop : {0x00, 0xFF}) {
      for (std::size_t at = 0; at < 40; at += 3) {
        for (const std::size_t last : {std::size_t{0}, std::size_t{5}, std::size_t{16},
                                       std::size_t{17}, std::size_t{31}, std::size_t{40}}) {
          std::string text =
              "ab<c\x01"
              "d\xC4"
              "e&f\"ghijklmnopqrstuvwxyz0123456789AB";
          text.resize(40);
          text[at] = static_cast<char>(stop);
          std::vector<std::uint8_t> stored(text.begin(), text.end());
          for (auto& b : stored) {
            b ^= kKey;
          }
          std::string out = "<pre>";
          html::HtmlOut w(out, *page);
          const std::uint8_t* q = w.html_xor_plain(stored.data(), stored.data() + last,
                                                   stored.data() + stored.size(), kKey);
          w.finish();
          const std::size_t taken = std::min(at, last);
          EXPECT_EQ(static_cast<std::size_t>(q - stored.data()), taken) << at << " " << last;
          std::string expected = "<pre>";
          html::append_html(expected, std::string_view(text).substr(0, taken), *page);
          EXPECT_EQ(out, expected) << page->number() << " " << at << " " << last;
        }
      }
    }
  }
}

// A window of guide text: each line that holds anything wrapped in a span with its number,
// lines joined by line feeds, space runs expanded, and a space run cut by the window's end left
// for the next one.
TEST(HtmlGlyphs, TextWindow) {
  constexpr std::uint8_t kKey = 0x1A;
  struct Case {
    std::string text;   // decoded: 0x00 ends a line, 0xFF n is a run of n spaces
    std::size_t last;   // slots from here on are not taken
    std::size_t lines;  // lines begun before the window
    bool open;          // the last of them holds something and has not ended
    std::string html;
    std::size_t taken;
    std::size_t lines_after;
    bool open_after;
  };
  const Case cases[] = {
      {"ab"s, 2, 0, false, "<span id=\"l9-0\">ab", 2, 1, true},
      {"ab\0c<d\0"s, 7, 1, false, "\n<span id=\"l9-1\">ab</span>\n<span id=\"l9-2\">c&lt;d</span>",
       7, 3, false},
      {"ab\0c<d\0"s, 7, 1, true, "ab</span>\n<span id=\"l9-1\">c&lt;d</span>", 7, 2, false},
      {"\0\0x"s, 3, 1, false, "\n\n\n<span id=\"l9-3\">x", 3, 4, true},
      {"\0\0x"s, 3, 0, false, "\n\n<span id=\"l9-2\">x", 3, 3, true},
      {"a\xFF\x03"
       "b"s,
       4, 1, true, "a   b", 4, 1, true},
      {"a\xFF"s, 2, 1, true, "a", 1, 1, true},        // the run's length lies behind the window
      {"a\xFF\x02"s, 2, 1, true, "a  ", 3, 1, true},  // a run at last - 1 takes its length byte
      {"\xFF"s, 1, 1, false, "\n<span id=\"l9-1\">", 0, 2, true},
      {std::string(40, 'x') + "\0"s + std::string(20, '"'), 61, 1, true,
       std::string(40, 'x') + "</span>\n<span id=\"l9-1\">" +
           [] {
             std::string q;
             for (int k = 0; k < 20; ++k) {
               q += "&quot;";
             }
             return q;
           }(),
       61, 2, true},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> stored(c.text.begin(), c.text.end());
    for (auto& b : stored) {
      b ^= kKey;
    }
    std::string out;
    html::HtmlOut w(out, guide::CodePage::cp437());
    html::TextLines lines{"l9-", c.lines, c.open};
    const std::uint8_t* q = w.text_window(stored.data(), stored.data() + c.last,
                                          stored.data() + stored.size(), kKey, lines);
    w.finish();
    EXPECT_EQ(out, c.html) << c.text;
    EXPECT_EQ(static_cast<std::size_t>(q - stored.data()), c.taken) << c.text;
    EXPECT_EQ(lines.lines, c.lines_after) << c.text;
    EXPECT_EQ(lines.open, c.open_after) << c.text;
  }
}

// Windows cut everywhere in a text that mixes runs of every length with line ends, space runs
// and bytes that grow, against a byte at a time reading of the same slots.
TEST(HtmlGlyphs, TextWindowCutEverywhere) {
  constexpr std::uint8_t kKey = 0x1A;
  std::string text;
  for (int k = 0; k < 12; ++k) {
    text += std::string(static_cast<std::size_t>(k * 3), static_cast<char>('a' + k));
    text += k % 3 == 0 ? "\0"s : k % 3 == 1 ? "\xFF\x05"s : "<\x01\xC4"s;
    text += "\0\0"s;
  }
  std::vector<std::uint8_t> stored(text.begin(), text.end());
  for (auto& b : stored) {
    b ^= kKey;
  }
  const std::string prefix = "l123456789-";
  for (const guide::CodePage* page : kPages) {
    for (std::size_t last = 0; last <= text.size(); ++last) {
      for (const std::size_t end : {last, std::min(last + 1, text.size()), text.size()}) {
        for (const auto& [lines_before, open_before] :
             {std::pair<std::size_t, bool>{0, false}, {1, false}, {1, true}, {7, true}}) {
          std::string expected;
          std::size_t expected_lines = lines_before;
          bool expected_open = open_before;
          std::size_t k = 0;
          while (k < last) {
            const auto c = static_cast<unsigned char>(text[k]);
            if (c == 0x00) {
              if (expected_open) {
                expected += "</span>";
                expected_open = false;
              } else {
                expected += expected_lines > 0 ? "\n" : "";
                ++expected_lines;
              }
              ++k;
              continue;
            }
            if (!expected_open) {
              expected += expected_lines > 0 ? "\n" : "";
              expected += "<span id=\"" + prefix + std::to_string(expected_lines++) + "\">";
              expected_open = true;
            }
            if (c == 0xFF) {
              if (k + 1 >= end) {
                break;
              }
              expected.append(static_cast<unsigned char>(text[k + 1]), ' ');
              k += 2;
            } else {
              html::append_html(expected, text.substr(k, 1), *page);
              ++k;
            }
          }
          std::string out = "<pre>";
          html::HtmlOut w(out, *page);
          html::TextLines lines{prefix, lines_before, open_before};
          const std::uint8_t* q =
              w.text_window(stored.data(), stored.data() + last, stored.data() + end, kKey, lines);
          w.finish();
          EXPECT_EQ(out, "<pre>" + expected) << page->number() << " " << last << " " << end;
          EXPECT_EQ(static_cast<std::size_t>(q - stored.data()), k) << last << " " << end;
          EXPECT_EQ(lines.lines, expected_lines) << last << " " << end;
          EXPECT_EQ(lines.open, expected_open) << last << " " << end;
        }
      }
    }
  }
}

TEST(HtmlGlyphs, Escaping) {
  struct Case {
    std::string bytes;
    std::string html;
    std::string js;
  };
  const Case cases[] = {
      {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&#39;", "a\\u003cb>&\\\"c'"},
      {"\\\x01\xC4", "\\\u263A\u2500", "\\\\\u263A\u2500"},
      {"</script>", "&lt;/script&gt;", "\\u003c/script>"},
  };
  for (const Case& c : cases) {
    std::string h;
    html::append_html(h, c.bytes, guide::CodePage::cp437());
    EXPECT_EQ(h, c.html);
    std::string j;
    html::append_js(j, c.bytes, guide::CodePage::cp437());
    EXPECT_EQ(j, c.js);
  }
}

// A guide that holds every byte: the title, credits, a menu title and prompt, short lines, a long
// entry and see-also titles with bytes 0x01 to 0xFF (0xFF only in a space run in the texts).
void make_glyph_guide(GuideBuilder& g) {
  std::string all;
  for (int b = 1; b < 0xFF; ++b) {
    all += static_cast<char>(b);
  }
  g.header("\x01\x1F\x7F<&>\xC4\xFF", {"\"quoted\" 'credit' \x0D\x0A", all.substr(0, 66)});
  g.menu("Menu \x02<b>", {{"Item \x03&amp;", g.at("s")}, {"nowhere", 999999}});
  g.label("s");
  g.short_entry({{all.substr(0, 80), g.at("l")},
                 {all.substr(80, 80) + "\xFF\x05" + "end", g.at("l2")},
                 {all.substr(160), -1}});
  g.label("l");
  g.long_entry(all.substr(0, 120) + "\0"s + all.substr(120) + "\0\0\xFF\x03x\0"s,
               std::vector<SeeAlso>{{"\x04<see>&\xFF", g.at("l2")}, {"gone", 5}});
  g.label("l2");
  g.long_entry("\xDA\xC4\xC4\xBF\0\xC0\xC4\xC4\xD9\0"s);
}

TEST(HtmlSite, EveryByteOfAGuideIsShownAsItsGlyph) {
  testing::TempDir root;
  const auto db = build::build_guide(make_glyph_guide);
  testing::check_guide(root.path(), db, false, "glyph guide");
  const auto site = testing::load_site(root.path() / "g" / "site");
  const std::string& index = site.files.at("index.html");
  EXPECT_NE(index.find("<h1>\u263A\u25BC\u2302&lt;&amp;&gt;\u2500\u00A0</h1>"), std::string::npos);
  EXPECT_NE(index.find("Item \u2665&amp;amp;"), std::string::npos);
  const std::string& page = site.files.at("G_000.html");
  EXPECT_NE(page.find("\u250C\u2500\u2500\u2510</span>\n<span id=\"l"), std::string::npos);
  EXPECT_NE(page.find("\">\u2514\u2500\u2500\u2518</span></pre>"), std::string::npos);
}

// Long entry texts that end in the first byte of a space run, whose length is the byte behind
// the text: in the first line (still kept for the search index) and behind it.
TEST(HtmlSite, SpaceRunAcrossTheTextEnd) {
  for (const std::string& text : {"ab\xFF"s, "ab\0cd\xFF"s}) {
    testing::TempDir root;
    const auto db = build::build_guide([&](GuideBuilder& g) {
      g.header("Runs");
      g.menu("Menu", {{"Item", g.at("s")}});
      g.label("s");
      g.short_entry({{"line", g.at("l")}});
      g.label("l");
      g.long_entry(text);
      g.long_entry("after\0"s);
    });
    testing::check_guide(root.path(), db, false, "run across the text end");
    const auto site = testing::load_site(root.path() / "g" / "site");
    EXPECT_NE(site.files.at("G_000.html").find("<pre tabindex=\"0\"><span id=\"l"),
              std::string::npos);
    EXPECT_NE(site.files.at("G_000.html").find("-0\">ab"), std::string::npos);
  }
}

// Words of every length from every place in a block of text, in the leading line, behind it,
// in short entry lines and in see-also titles: letters of both cases, digits, glyphs that are
// letters (\x82 \x9A) or not (\xC4), punctuation, space runs and line ends around them. The
// site checker finds each line by exactly its own words.
TEST(HtmlSite, SearchWordsOfEveryLengthAndPlace) {
  // Space runs among them: of 3, 1, 255 and 97 spaces (a length byte that is itself 0xFF, or the
  // letter a).
  const std::string seps[] = {" ",  ".",          "\xC4",          "\xFF\x03"s, "\0"s,
                              ", ", "-\xFF\x01"s, "\xFF\xFF\x61"s, "\xFF\x61"};
  const std::string letters = "aBc1dEf2gHi3jKlMnOpQrStUvWxYz0123456789AbCdEfGhIjKl";
  std::string text;
  std::vector<build::Line> lines;
  int n = 0;
  for (std::size_t lead = 0; lead < 18; ++lead) {
    for (std::size_t size = 1; size <= 40; size += (size < 18 ? 1 : 5)) {
      const std::string& sep = seps[n++ % std::size(seps)];
      std::string word = letters.substr(lead % 7, size);
      if (n % 5 == 1) {
        word[size / 2] = '\x82';  // a glyph letter within
      } else if (n % 5 == 2) {
        word += '\x9A';  // and at the end
      }
      text += std::string(lead % 5, 'x') + sep + word + sep;
      if (n % 3 == 0) {
        text += "\0"s;
      }
      if (n % 11 == 0) {
        const std::string gap = sep == "\0"s ? "\xC4" : sep;  // a short line holds no line end
        lines.push_back({std::string(lead, ' ') + word + gap + "Zz", -1});
      }
    }
  }
  testing::TempDir root;
  const auto db = build::build_guide([&](GuideBuilder& g) {
    g.header("Words");
    g.menu("Menu", {{"Item Words1 \x82t\x82", g.at("s")}});
    g.label("s");
    std::vector<build::Line> all = lines;
    all.push_back({"WORDS of the long entry", g.at("l")});
    g.short_entry(all);
    g.label("l");
    g.long_entry(text, std::vector<SeeAlso>{{"Title" + letters + " 9", g.at("s")}});
  });
  testing::check_guide(root.path(), db, true, "words");
}

// A search index whose postings spill to the scratch file, a few bytes at a time, is the same
// index, byte for byte, and the scratch file is gone when the site is written.
TEST(HtmlSite, SearchIndexSpilledIsTheSame) {
  testing::TempDir root;
  const auto db = build::synthetic_guide(300000, 7);
  std::map<std::string, std::string> sites[2];
  for (const std::size_t memory : {std::size_t{12} << 20, std::size_t{64}}) {
    const fs::path dir = root.path() / std::to_string(memory);
    fs::create_directory(dir);
    auto g = guide::Guide::from_memory(db.data(), db.size());
    html::SiteOptions options{"G", "G.ng"};
    options.index_memory = memory;
    html::SiteFiles files(dir, {});
    const auto r = html::write_site(g, files, options, [](const html::Damage&) {});
    ASSERT_TRUE(r.written) << files.message();
    ASSERT_TRUE(files.commit()) << files.message();
    sites[memory == 64] = testing::list_files(dir);
  }
  for (const auto& [name, text] : sites[1]) {
    EXPECT_TRUE(!name.starts_with(".brevix-") || name == ".brevix-site") << name;  // no scratch
  }
  ASSERT_EQ(sites[0].size(), sites[1].size());
  for (const auto& [name, text] : sites[0]) {
    EXPECT_TRUE(sites[1].count(name) != 0 && sites[1].at(name) == text) << name;
  }
}

// The search index begun before the plan is made, taking a sound guide's sections in the order
// they lie in, is the index that the plan alone gives, byte for byte: on sound guides, and on
// damaged ones, where the sections stop being taken so at the first damage.
TEST(HtmlSite, SearchIndexBegunBeforeThePlanIsTheSame) {
  testing::TempDir root;
  std::vector<std::vector<std::uint8_t>> guides = {
      build::synthetic_guide(300000, 3), build::synthetic_guide(40000, 11), build::sample_guide(),
      build::build_guide(build::make_lines_guide)};
  for (const std::uint64_t seed : {3, 11}) {
    for (const double at : {0.3, 0.7}) {
      auto damaged = build::synthetic_guide(seed == 3 ? 300000 : 40000, seed);
      const auto k = static_cast<std::size_t>(static_cast<double>(damaged.size()) * at);
      for (std::size_t n = k; n < k + 40 && n < damaged.size(); ++n) {
        damaged[n] ^= 0x5A;
      }
      guides.push_back(std::move(damaged));
    }
  }
  for (std::size_t k = 0; k < guides.size(); ++k) {
    const auto& db = guides[k];
    const std::string number = std::to_string(k);
    SCOPED_TRACE("guide " + number);
    std::map<std::string, std::string> sites[2];
    for (const bool early : {false, true}) {
      const fs::path dir = root.path() / number / (early ? "early" : "planned");
      auto g = guide::Guide::from_memory(db.data(), db.size());
      const FileTable table = g.file_table();
      if (!guide::why_not_a_guide(g, table).empty()) {
        continue;
      }
      guide::SalvageWalk walk(g, table, "G", [](std::int64_t, const std::string&) {});
      html::PagePlan plan(g, table, walk, "G", guide::CodePage::cp437(), "en");
      auto index_guide = g.another();
      ASSERT_TRUE(index_guide);
      html::SiteFiles files(dir, {});
      ASSERT_TRUE(html::write_search_index(
          *index_guide, table, guide::CodePage::cp437(), [&] { return !early; },
          [&] { return &plan; }, files, [] {}))
          << files.message();
      ASSERT_TRUE(files.commit()) << files.message();
      sites[early] = testing::list_files(dir);
    }
    ASSERT_EQ(sites[0].size(), sites[1].size());
    for (const auto& [name, text] : sites[0]) {
      EXPECT_TRUE(sites[1].count(name) != 0 && sites[1].at(name) == text) << name;
    }
  }
}

// Two hundred generated guides of many shapes: every link resolves and lands, every line shows.
TEST(HtmlSite, GeneratedGuides) {
  testing::TempDir root;
  for (int seed = 1; seed <= 200; ++seed) {
    const auto db = build::synthetic_guide(2000 + 300 * seed, static_cast<std::uint64_t>(seed));
    testing::check_guide(root.path(), db, true, "seed " + std::to_string(seed));
  }
  testing::check_guide(root.path(), build::sample_guide(), true, "sample");
  testing::check_guide(root.path(), build::build_guide(build::make_lines_guide), true, "lines");
}

// ---- The real binary, end to end.

struct BinaryRun {
  int status = -1;
  std::string out;
  std::string err;
  std::map<std::string, std::string> files;  // every file below the directory, by relative path
};

std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) {
      files[fs::relative(e.path(), dir).generic_string()] = testing::read_file(e.path());
    }
  }
  return files;
}

// Runs brevix-html with args in dir; standard output and error are captured apart.
BinaryRun run_binary(const fs::path& dir, const std::vector<std::string>& args) {
  const testing::ExeRun run = testing::run_exe(BREVIX_HTML_EXE, dir, args);
  BinaryRun r;
  r.status = run.status;
  r.out = run.out;
  r.err = run.err;
  r.files = tree(dir);
  return r;
}

const std::string kUsageStart =
    "usage: brevix-html [-o DIR] [--force] [--codepage CP] [--lang TAG] [-r] [-j N]\n"
    "                   [--] DATABASE...\n";

TEST(HtmlCommand, OptionsPathsAndExitStatus) {
  const std::string demo = testing::as_string(build::sample_guide());
  const auto db = build::sample_guide();
  const std::string cut = demo.substr(0, demo.size() - 40);
  struct Case {
    const char* name;
    std::map<std::string, std::string> before;  // files laid down first
    std::vector<std::string> args;
    int status;
    std::string out_start;  // standard output begins so
    std::string err;        // standard error, whole
    std::string site;       // directory that must hold index.html, or empty: no site
  };
  const Case cases[] = {
      {"help", {{"DEMO.ng", demo}}, {"DEMO.ng", "--help"}, 0, kUsageStart, "", ""},
      {"short help", {}, {"-h"}, 0, kUsageStart, "", ""},
      {"version", {}, {"--version"}, 0, "brevix-html "s + kVersion + "\n" + kVersionNotice, "", ""},
      {"no database", {}, {}, 1, "", "brevix-html: no database given\n\n", ""},
      {"unknown option",
       {{"DEMO.ng", demo}},
       {"-x", "DEMO.ng"},
       1,
       "",
       "brevix-html: unknown option '-x'\n\n",
       ""},
      {"-o without directory",
       {{"DEMO.ng", demo}},
       {"DEMO.ng", "-o"},
       1,
       "",
       "brevix-html: option '-o' needs a directory\n\n",
       ""},
      {"missing database",
       {},
       {"GONE.ng"},
       1,
       "",
       "brevix-html: cannot read 'GONE.ng': no such file (tried 'GONE.ng' and 'GONE.NG')\n",
       ""},
      {"a directory",
       {{"d.ng/x", ""}},
       {"d"},
       1,
       "",
       "brevix-html: cannot read 'd.ng': is a directory\n",
       ""},
      {"full name",
       {{"DEMO.ng", demo}},
       {"DEMO.ng"},
       0,
       "Read DEMO.ng: 2 menus, 4 source files, 8 sections.\n",
       "",
       "DEMO-html"},
      {"name without extension",
       {{"DEMO.ng", demo}},
       {"DEMO"},
       0,
       "Read DEMO.ng:",
       "",
       "DEMO-html"},
      {"capital extension in a directory",
       {{"sub/dir/DEMO.NG", demo}},
       {"sub/dir/DEMO"},
       0,
       "Read sub/dir/DEMO.NG:",
       "",
       "DEMO-html"},
      {"base up to the first point",
       {{"v1.2/G.x.ng", demo}},
       {"v1.2/G.x.ng"},
       0,
       "Read v1.2/G.x.ng:",
       "",
       "G-html"},
      {"-o",
       {{"DEMO.ng", demo}},
       {"-o", "out/deep", "DEMO.ng"},
       0,
       "Read DEMO.ng:",
       "",
       "out/deep"},
      {"--output-dir=", {{"DEMO.ng", demo}}, {"DEMO.ng", "--output-dir=x"}, 0, "Read", "", "x"},
      {"--output-dir", {{"DEMO.ng", demo}}, {"--output-dir", "y", "DEMO.ng"}, 0, "Read", "", "y"},
      {"-- ends the options",
       {{"-odd.ng", demo}},
       {"--", "-odd.ng"},
       0,
       "Read -odd.ng:",
       "",
       "-odd-html"},
      {"directory in the way",
       {{"DEMO.ng", demo}, {"blocked", "x"}},
       {"-o", "blocked/site", "DEMO.ng"},
       1,
       "",
       "brevix-html: cannot create directory 'blocked/site': 'blocked' is not a directory\n",
       ""},
      {"database named like a page of its site",
       {{"DEMO_000.html", demo}},
       {"-o", ".", "DEMO_000.html"},
       1,
       "",
       "brevix-html: the site would replace the database './DEMO_000.html'; choose another "
       "directory with -o\n",
       ""},
      {"database named like the index, beside its site",
       {{"d/index.html", demo}},
       {"--output-dir=d", "d/index.html"},
       1,
       "",
       "brevix-html: the site would replace the database 'd/index.html'; choose another "
       "directory with -o\n",
       ""},
      {"cut off",
       {{"CUT.ng", cut}},
       {"CUT.ng"},
       2,
       "Read CUT.ng:",
       "brevix-html: byte 1311: the first section of source file CUT_003, which line "
       "\"Conversions between strings and numbers\" in CUT_000 opens, is cut off: the guide "
       "ends 43 bytes into it (the file was cut short, by at least 40 bytes)\n"
       "brevix-html: 1 part of the database could not be read; index.html lists it\n",
       "CUT-html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir root;
    const fs::path dir = root.path() / "work";
    fs::create_directory(dir);
    for (const auto& [name, bytes] : c.before) {
      fs::create_directories((dir / name).parent_path());
      testing::write_file(dir / name, bytes);
    }
    const auto r = run_binary(dir, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(r.out.starts_with(c.out_start)) << r.out;
    if (c.status == 1) {
      EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
      EXPECT_TRUE(r.out.empty());
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    std::size_t written = 0;
    std::size_t pages = 0;
    for (const auto& [name, bytes] : r.files) {
      if (c.before.count(name) == 0) {
        ++written;
        pages += name.ends_with(".html") ? 1 : 0;
        EXPECT_TRUE(!c.site.empty() && name.starts_with(c.site + "/")) << name;
      }
    }
    if (!c.site.empty()) {
      EXPECT_EQ(r.files.count(c.site + "/index.html"), 1u);
      EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "Wrote " + std::to_string(pages) +
                                                        " pages to " + c.site + "; open " + c.site +
                                                        "/index.html\n");
    } else {
      EXPECT_EQ(written, 0u);
    }
    // Nothing beside the run's directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(root.path()), fs::directory_iterator()), 1);
  }
}

// The sample guide's site is checked in; brevix-html must give exactly it, and (told to write
// beside them with --force) leave files of an existing directory that the site does not write
// alone.
TEST(HtmlCommand, SampleSiteIsTheCheckedInOne) {
  testing::TempDir root;
  const fs::path dir = root.path() / "work";
  fs::create_directories(dir / "site");
  testing::write_file(dir / "DEMO.ng", testing::as_string(build::sample_guide()));
  testing::write_file(dir / "site" / "notes.txt", "mine");
  testing::write_file(dir / "site" / "index.html", "old");
  const auto r = run_binary(dir, {"-o", "site", "--force", "DEMO.ng"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto expected = tree(fs::path(BREVIX_SOURCE_DIR) / "examples" / "DEMO-html");
  auto got = tree(dir / "site");
  EXPECT_EQ(got["notes.txt"], "mine");
  got.erase("notes.txt");
  EXPECT_EQ(got.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    EXPECT_EQ(got[name], bytes) << name;
  }
  // The checked-in database is the sample guide, too.
  EXPECT_EQ(testing::read_file(fs::path(BREVIX_SOURCE_DIR) / "examples" / "DEMO.ng"),
            testing::as_string(build::sample_guide()));
}

// A link in the site's directory under a name the site writes is replaced by the page, and what
// it pointed to, outside the directory, stays as it was (the directory is not the site's own, so
// the site goes there with --force only).
TEST(HtmlCommand, LinksInTheDirectoryAreNotWrittenThrough) {
  testing::TempDir root;
  const fs::path dir = root.path() / "work";
  fs::create_directories(dir / "site");
  testing::write_file(dir / "DEMO.ng", testing::as_string(build::sample_guide()));
  testing::write_file(root.path() / "outside.txt", "keep");
  fs::create_symlink(root.path() / "outside.txt", dir / "site" / "index.html");
  fs::create_symlink(root.path() / "outside.txt", dir / "site" / "DEMO_001.html");
  const auto r = run_binary(dir, {"-o", "site", "--force", "DEMO.ng"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing::read_file(root.path() / "outside.txt"), "keep");
  EXPECT_FALSE(fs::is_symlink(dir / "site" / "index.html"));
  EXPECT_EQ(
      testing::read_file(dir / "site" / "DEMO_001.html"),
      testing::read_file(fs::path(BREVIX_SOURCE_DIR) / "examples" / "DEMO-html" / "DEMO_001.html"));
}

}  // namespace
}  // namespace brevix
