// The site checker: reads a site that brevix-html wrote and the database it came from, and lists
// every fault it finds. Links: every href, src and form action leads to a file of the site and,
// with a fragment, to an id in it; nothing leads off the site. Text: valid UTF-8, no control
// character, the charset declared. Content: every rendered section shows all its lines; every
// short entry line, see-also title and menu item whose target is rendered is a link that lands
// on that target, and one whose target is not rendered is no link. The search index: every line
// it names is shown under its id, found by exactly its own words, and labelled by its content.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "guide/guide.h"
#include "html/glyphs.h"
#include "html/markup.h"
#include "html/program.h"
#include "html/search_index.h"
#include "html/search_words.h"
#include "test_support.h"

namespace brevix::testing {

namespace site_detail {

inline bool valid_text(const std::string& s, std::string& why) {
  for (std::size_t k = 0; k < s.size();) {
    const auto b = static_cast<unsigned char>(s[k]);
    if (b < 0x80) {
      if (b < 0x20 && b != '\n') {
        why = "control byte " + std::to_string(b) + " at " + std::to_string(k);
        return false;
      }
      if (b == 0x7F) {
        why = "DEL at " + std::to_string(k);
        return false;
      }
      ++k;
      continue;
    }
    const int n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : -1;
    if (n < 0 || k + static_cast<std::size_t>(n) >= s.size()) {
      why = "bad UTF-8 at " + std::to_string(k);
      return false;
    }
    for (int j = 1; j <= n; ++j) {
      if ((static_cast<unsigned char>(s[k + static_cast<std::size_t>(j)]) & 0xC0) != 0x80) {
        why = "bad UTF-8 at " + std::to_string(k);
        return false;
      }
    }
    k += static_cast<std::size_t>(n) + 1;
  }
  return true;
}

inline std::string percent_decode(const std::string& s) {
  std::string out;
  for (std::size_t k = 0; k < s.size(); ++k) {
    if (s[k] == '%' && k + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(k + 1, 2), nullptr, 16));
      k += 2;
    } else {
      out += s[k];
    }
  }
  return out;
}

// The values of every attribute `name` (written ` name="...`) in a page, in order.
inline std::vector<std::string> attr_values(const std::string& text, const std::string& name) {
  std::vector<std::string> values;
  const std::string key = " " + name + "=\"";
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    at += key.size();
    const std::size_t end = text.find('"', at);
    values.push_back(text.substr(at, end - at));
    at = end;
  }
  return values;
}

inline bool section_id(const std::string& id) {
  return id.size() > 1 && id[0] == 's' &&
         id.find_first_not_of("0123456789", 1) == std::string::npos;
}

// A list item from its tag at `at` to its end, as "<li>" and its content, without its id.
inline std::string item(const std::string& text, std::size_t at, std::size_t end) {
  const std::size_t content = text.find('>', at) + 1;
  return "<li>" + text.substr(content, end - content);
}

inline std::string html(const std::string& bytes) {
  std::string out;
  html::append_html(out, bytes, guide::CodePage::cp437());
  return out;
}

// A value of the search index's scripts: a string, a number or an array of values.
struct JsValue {
  enum Kind { string, number, array } kind = number;
  std::string text;  // a string, as the bytes of its UTF-8
  long long value = 0;
  std::vector<JsValue> items;
};

// Reads a value at s[at] (strings with the escapes the site writes, integers, arrays whose last
// element may be followed by a comma); false on anything else.
inline bool read_js(const std::string& s, std::size_t& at, JsValue& v) {
  while (at < s.size() && (s[at] == ' ' || s[at] == '\n')) {
    ++at;
  }
  if (at >= s.size()) {
    return false;
  }
  if (s[at] == '"') {
    v.kind = JsValue::string;
    for (++at; at < s.size() && s[at] != '"'; ++at) {
      if (s[at] != '\\') {
        v.text += s[at];
      } else if (s.compare(at, 6, "\\u003c") == 0) {
        v.text += '<';
        at += 5;
      } else if (at + 1 < s.size() && (s[at + 1] == '"' || s[at + 1] == '\\')) {
        v.text += s[++at];
      } else {
        return false;
      }
    }
    return at++ < s.size();
  }
  if (s[at] == '[') {
    v.kind = JsValue::array;
    ++at;
    while (true) {
      while (at < s.size() && (s[at] == ' ' || s[at] == '\n')) {
        ++at;
      }
      if (at < s.size() && s[at] == ']') {
        ++at;
        return true;
      }
      JsValue item;
      if (!read_js(s, at, item)) {
        return false;
      }
      v.items.push_back(std::move(item));
      if (at < s.size() && s[at] == ',') {
        ++at;
      } else if (at >= s.size() || s[at] != ']') {
        return false;
      }
    }
  }
  const std::size_t begin = at;
  if (s[at] == '-') {
    ++at;
  }
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
    ++at;
  }
  if (at == begin) {
    return false;
  }
  v.kind = JsValue::number;
  v.value = std::stoll(s.substr(begin, at - begin));
  return true;
}

// The value behind `key` in a script (the key is found as written, e.g. "\"lines\": ").
inline bool js_after(const std::string& s, const std::string& key, JsValue& v) {
  std::size_t at = s.find(key);
  if (at == std::string::npos) {
    return false;
  }
  at += key.size();
  return read_js(s, at, v);
}

}  // namespace site_detail

struct Site {
  std::map<std::string, std::string> files;          // name -> contents
  std::map<std::string, std::set<std::string>> ids;  // page -> ids on it
  std::map<std::string, std::string> page_of_id;     // section id ("s123") -> page
};

inline Site load_site(const std::filesystem::path& dir) {
  Site site;
  site.files = list_files(dir);
  for (const auto& [name, text] : site.files) {
    if (!name.ends_with(".html")) {
      continue;
    }
    auto& ids = site.ids[name];
    for (const std::string& id : site_detail::attr_values(text, "id")) {
      ids.insert(id);
      if (site_detail::section_id(id)) {
        site.page_of_id[id] = name;
      }
    }
  }
  return site;
}

// Does href (as written in `from`) land on anchor `id` of some page?
inline bool lands_on(const Site& site, const std::string& from, const std::string& href,
                     const std::string& id) {
  const auto hash = href.find('#');
  if (hash == std::string::npos || href.substr(hash + 1) != id) {
    return false;
  }
  const std::string page = hash == 0 ? from : site_detail::percent_decode(href.substr(0, hash));
  auto it = site.ids.find(page);
  return it != site.ids.end() && it->second.count(id) != 0;
}

// Links and text of every page.
inline std::vector<std::string> check_links(const Site& site) {
  std::vector<std::string> problems;
  for (const auto& [name, text] : site.files) {
    std::string why;
    if (!site_detail::valid_text(text, why)) {
      problems.push_back(name + ": " + why);
    }
    if (!name.ends_with(".html")) {
      continue;
    }
    if (text.find("<meta charset=\"utf-8\">") == std::string::npos) {
      problems.push_back(name + ": no charset");
    }
    std::vector<std::string> links = site_detail::attr_values(text, "href");
    for (const char* attr : {"src", "action"}) {
      const auto more = site_detail::attr_values(text, attr);
      links.insert(links.end(), more.begin(), more.end());
    }
    for (const std::string& link : links) {
      const auto hash = link.find('#');
      const std::string file =
          site_detail::percent_decode(hash == std::string::npos ? link : link.substr(0, hash));
      const std::string page = file.empty() ? name : file;
      if (link.find(':') != std::string::npos || link.starts_with("//") ||
          file.find('/') != std::string::npos || site.files.count(page) == 0) {
        problems.push_back(name + ": link to a missing file: " + link);
        continue;
      }
      if (hash != std::string::npos) {
        auto ids = site.ids.find(page);
        if (ids == site.ids.end() || ids->second.count(link.substr(hash + 1)) == 0) {
          problems.push_back(name + ": link to a missing anchor: " + link);
        }
      }
    }
  }
  return problems;
}

// The search index against the pages and the database: the shards named in search-index.js
// exist and hold what it says; every line of the index is a line of a section or menu that the
// site shows, under its id on its page; the words the index finds a line by are exactly the
// line's words, and its label is its content; every section shown has its record.
inline std::vector<std::string> check_search(const Site& site, const Bytes& db) {
  using site_detail::JsValue;
  std::vector<std::string> problems;
  const auto file = [&](const std::string& name) -> const std::string* {
    auto it = site.files.find(name);
    return it == site.files.end() ? nullptr : &it->second;
  };
  const std::string* main = file("search-index.js");
  JsValue lines_v, pages_v, words_v, shards_v;
  if (main == nullptr || !site_detail::js_after(*main, "\"lines\": ", lines_v) ||
      !site_detail::js_after(*main, "\"pages\": ", pages_v) ||
      !site_detail::js_after(*main, "\"words\": ", words_v) ||
      !site_detail::js_after(*main, "\"lineShards\": ", shards_v)) {
    problems.push_back("search-index.js is missing or unreadable");
    return problems;
  }
  const long long line_count = lines_v.value;
  // The words: in byte order across the shards, each shard beginning with the word named.
  std::map<long long, std::set<std::string>> words_of_line;
  std::string previous;
  for (std::size_t k = 0; k < words_v.items.size(); ++k) {
    const std::string name = "search-words-" + std::to_string(k) + ".js";
    const std::string* text = file(name);
    const std::string head = "brevixShard(\"w\"," + std::to_string(k) + ",";
    JsValue data;
    std::size_t at = head.size();
    if (text == nullptr || !text->starts_with(head) || !site_detail::read_js(*text, at, data) ||
        data.items.size() % 2 != 0 || data.items.empty() ||
        data.items[0].text != words_v.items[k].text) {
      problems.push_back(name + " is missing or does not hold what search-index.js says");
      continue;
    }
    for (std::size_t w = 0; w < data.items.size(); w += 2) {
      const std::string& word = data.items[w].text;
      if (!(previous < word) && !(k == 0 && w == 0)) {
        problems.push_back(name + ": word out of order: " + word);
      }
      previous = word;
      long long line = -1, gap = 0;
      for (const char c : data.items[w + 1].text) {
        const auto found = html::kPostingDigits.find(c);
        if (found == std::string_view::npos) {
          problems.push_back(name + ": bad posting digit in " + word);
          break;
        }
        const auto d = static_cast<long long>(found);
        if (d >= 32) {
          gap = gap * 32 + d - 32;
          continue;
        }
        line += gap * 32 + d;
        gap = 0;
        if (line >= line_count) {
          problems.push_back(name + ": " + word + " names line " + std::to_string(line));
          break;
        }
        words_of_line[line].insert(word);
      }
    }
  }
  // The lines: record by record, shard by shard.
  auto gd = guide::Guide::from_memory(db.data(), db.size());
  const auto words_of = [](const std::string& text) {
    std::set<std::string> words;
    html::for_each_search_word(text, guide::CodePage::cp437(),
                               [&](std::string_view w) { words.emplace(w); });
    return words;
  };
  // A line's words as a label shows them: space runs as one space, each byte its glyph.
  const auto label = [](const std::string& text) {
    std::string js = "\"";
    html::for_each_word(text, [&](std::string_view w) {
      js += js.size() == 1 ? "" : " ";
      html::append_js(js, w, guide::CodePage::cp437());
    });
    js += '"';
    JsValue v;
    std::size_t at = 0;
    site_detail::read_js(js, at, v);
    return v.text;
  };
  std::set<std::pair<std::string, std::string>> recorded;  // (page, section id)
  long long line = 0;
  for (std::size_t k = 0; k < shards_v.items.size(); ++k) {
    const std::string name = "search-lines-" + std::to_string(k) + ".js";
    const std::string* text = file(name);
    const std::string head = "brevixShard(\"l\"," + std::to_string(k) + ",";
    JsValue data;
    std::size_t at = head.size();
    if (text == nullptr || !text->starts_with(head) || !site_detail::read_js(*text, at, data) ||
        shards_v.items[k].value != line) {
      problems.push_back(name + " is missing or does not begin where search-index.js says");
      break;
    }
    for (const JsValue& r : data.items) {
      // Each line: its id on its page, its text as the database has it, its label.
      struct Line {
        std::string id, text, label;
      };
      std::vector<Line> lines;
      const long long page = r.items.at(0).value;
      const long long at_or_menu = r.items.at(1).value;
      std::string page_name = "index.html";
      if (page >= 0) {
        page_name = page < static_cast<long long>(pages_v.items.size())
                        ? site_detail::percent_decode(pages_v.items[page].text)
                        : "?";
        recorded.insert({page_name, "s" + std::to_string(at_or_menu)});
      }
      const std::string prefix = "l" + std::to_string(at_or_menu) + "-";
      if (page < 0) {
        const auto& menu = gd.menus().at(static_cast<std::size_t>(at_or_menu));
        for (std::size_t m = 0; m < menu.items.size(); ++m) {
          std::string id = "m";  // built in steps: GCC 12 warns falsely on "m" + a temporary
          id += std::to_string(at_or_menu);
          id += '-';
          id += std::to_string(m);
          lines.push_back({id, menu.items[m].prompt, label(menu.items[m].prompt)});
        }
      } else {
        const auto rr = gd.read_at(at_or_menu);
        if (!rr.ok()) {
          problems.push_back(name + ": a record of an unreadable section " + prefix);
          continue;
        }
        if (rr.section.is_short()) {
          const auto& sl = rr.section.short_entry().lines;
          for (std::size_t m = 0; m < sl.size(); ++m) {
            lines.push_back({prefix + std::to_string(m), sl[m].text, label(sl[m].text)});
          }
        } else {
          const auto& e = rr.section.long_entry();
          std::string lead;
          for (const auto& l : e.lines) {
            if (l.find_first_not_of(' ') != std::string::npos) {
              lead = label(l);
              break;
            }
          }
          for (std::size_t m = 0; m < e.lines.size(); ++m) {
            lines.push_back({prefix + std::to_string(m), e.lines[m], lead});
          }
          for (const auto& see : e.seealso) {
            lines.push_back({prefix + std::to_string(lines.size()), see.title, label(see.title)});
          }
        }
      }
      // The record's labels, a line each.
      std::vector<std::string> labels;
      if (r.items.at(2).kind == JsValue::number) {
        for (long long m = 0; m < r.items[2].value; ++m) {
          labels.push_back(r.items.at(3).text);
        }
        if (r.items.size() > 4) {
          for (const JsValue& t : r.items[4].items) {
            labels.push_back(t.text);
          }
        }
      } else {
        for (const JsValue& t : r.items[2].items) {
          labels.push_back(t.text);
        }
      }
      if (labels.size() != lines.size()) {
        problems.push_back(name + ": record " + prefix + " has " + std::to_string(labels.size()) +
                           " lines, the guide " + std::to_string(lines.size()));
        line += static_cast<long long>(labels.size());
        continue;
      }
      const auto ids = site.ids.find(page_name);
      for (std::size_t m = 0; m < lines.size(); ++m, ++line) {
        const std::set<std::string> words = words_of(lines[m].text);
        const auto found = words_of_line.find(line);
        if (words != (found == words_of_line.end() ? std::set<std::string>() : found->second)) {
          problems.push_back(name + ": line " + std::to_string(line) + " (" + lines[m].id +
                             ") is found by other words than its own");
        }
        if (labels[m] != lines[m].label) {
          problems.push_back(name + ": line " + lines[m].id + " is labelled " + labels[m]);
        }
        if (!words.empty() && (ids == site.ids.end() || ids->second.count(lines[m].id) == 0)) {
          problems.push_back(name + ": line " + lines[m].id + " has no id on " + page_name);
        }
      }
    }
  }
  if (line != line_count) {
    problems.push_back("search-index.js counts " + std::to_string(line_count) +
                       " lines, its shards " + std::to_string(line));
  }
  for (const auto& [id, page] : site.page_of_id) {
    // An empty source file's page has the anchor of where the file begins, and no section.
    const bool empty_file =
        site.files.at(page).find("<p class=\"file\" id=\"" + id + "\">") != std::string::npos;
    if (recorded.count({page, id}) == 0 && !empty_file) {
      problems.push_back("search index: no record of section " + id + " on " + page);
    }
  }
  return problems;
}

// Content against the database: each rendered section, read through the reading API.
inline std::vector<std::string> check_content(const Site& site, const Bytes& db) {
  std::vector<std::string> problems;
  auto gd = guide::Guide::from_memory(db.data(), db.size());
  const auto rendered = [&](std::optional<std::int32_t> t) {
    return t && site.page_of_id.count("s" + std::to_string(*t)) != 0;
  };
  // A link with this id, or the first link with this text, in a block: its href.
  const auto link_by_id = [](const std::string& block, const std::string& id) -> std::string {
    const std::string key = "<a id=\"" + id + "\" href=\"";
    const auto at = block.find(key);
    if (at == std::string::npos) {
      return {};
    }
    const auto begin = at + key.size();
    return block.substr(begin, block.find('"', begin) - begin);
  };
  for (const auto& [id, page] : site.page_of_id) {
    const std::int64_t offset = std::stoll(id.substr(1));
    if (offset == gd.length()) {
      continue;  // the start of an empty file at the database's end, marked on its page
    }
    const auto r = gd.read_at(offset);
    const std::string& text = site.files.at(page);
    const auto begin = text.find("id=\"" + id + "\"");
    const std::string block = text.substr(begin, text.find("</section>", begin) - begin);
    if (!r.ok()) {
      problems.push_back(page + ": section " + id + " is rendered but cannot be read");
      continue;
    }
    if (r.section.is_short()) {
      const auto& lines = r.section.short_entry().lines;
      for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string line_id = "l" + id.substr(1) + "-" + std::to_string(k);
        const std::string href = link_by_id(block, line_id);
        if (block.find(site_detail::html(lines[k].text)) == std::string::npos) {
          problems.push_back(page + ": " + id + " lacks line " + std::to_string(k));
        }
        if (rendered(lines[k].target)) {
          if (!lands_on(site, page, href, "s" + std::to_string(*lines[k].target))) {
            problems.push_back(page + ": line " + line_id + " does not land on its target");
          }
        } else if (!href.empty()) {
          problems.push_back(page + ": line " + line_id +
                             " links although its target is not shown");
        }
      }
    } else {
      const auto& e = r.section.long_entry();
      for (std::size_t k = 0; k < e.lines.size(); ++k) {
        if (block.find(site_detail::html(e.lines[k])) == std::string::npos) {
          problems.push_back(page + ": " + id + " lacks line " + std::to_string(k));
        }
      }
      std::size_t at = block.find("<div class=\"seealso\"");
      for (const auto& see : e.seealso) {
        const std::string title = site_detail::html(see.title);
        at = at == std::string::npos ? at : block.find("<li id=\"", at);
        if (at == std::string::npos) {
          problems.push_back(page + ": " + id + " lacks see-also " + see.title);
          break;
        }
        const auto li_end = block.find("</li>", at);
        const std::string li = site_detail::item(block, at, li_end);
        at = li_end;
        const bool linked = li.starts_with("<li><a href=\"");
        if (li.find(title) == std::string::npos) {
          problems.push_back(page + ": " + id + " see-also title differs: " + li);
        }
        if (rendered(see.target)) {
          const std::string href = linked ? li.substr(13, li.find('"', 13) - 13) : "";
          if (!lands_on(site, page, href, "s" + std::to_string(*see.target))) {
            problems.push_back(page + ": " + id + " see-also " + see.title + " misses its target");
          }
        } else if (linked) {
          problems.push_back(page + ": " + id + " see-also " + see.title +
                             " links to nothing shown");
        }
      }
    }
  }
  // Menu items on index.html, in order.
  const std::string& index = site.files.count("index.html") ? site.files.at("index.html") : "";
  std::size_t at = 0;
  for (std::size_t m = 0; m < gd.menus().size(); ++m) {
    at = index.find("id=\"m" + std::to_string(m) + "\"", at);
    if (at == std::string::npos) {
      problems.push_back("index.html lacks menu " + std::to_string(m));
      break;
    }
    for (const auto& item : gd.menus()[m].items) {
      at = index.find("<li id=\"", at);
      const auto li_end = index.find("</li>", at);
      const std::string li = site_detail::item(index, at, li_end);
      at = li_end;
      const bool linked = li.starts_with("<li><a href=\"");
      if (rendered(item.target >= 0 ? std::optional<std::int32_t>(item.target) : std::nullopt)) {
        const std::string href = linked ? li.substr(13, li.find('"', 13) - 13) : "";
        if (!lands_on(site, "index.html", href, "s" + std::to_string(item.target))) {
          problems.push_back("index.html: menu item " + item.prompt + " misses its target");
        }
      } else if (linked) {
        problems.push_back("index.html: menu item " + item.prompt + " links to nothing shown");
      }
    }
  }
  return problems;
}

// The sections in file order that a sound guide has: all of them must be rendered.
inline std::vector<std::string> check_complete(const Site& site, const Bytes& db) {
  std::vector<std::string> problems;
  auto gd = guide::Guide::from_memory(db.data(), db.size());
  for (std::int64_t at = gd.first_entry(); at < gd.length();) {
    const auto r = gd.read_at(at);
    if (!r.ok()) {
      problems.push_back("the guide is not sound at " + std::to_string(at));
      break;
    }
    if (site.page_of_id.count("s" + std::to_string(at)) == 0) {
      problems.push_back("section " + std::to_string(at) + " is not shown");
    }
    at = r.section.end;
  }
  return problems;
}

inline std::string join(const std::vector<std::string>& problems) {
  std::string out;
  for (std::size_t k = 0; k < problems.size() && k < 20; ++k) {
    out += problems[k] + "\n";
  }
  return out;
}

// brevix-html, in this process.

struct SiteRun {
  int status;
  std::string out;
  std::string err;
};

inline SiteRun run_html(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"brevix-html"};
  for (const auto& a : args) {
    argv.push_back(a.c_str());
  }
  argv.push_back(nullptr);
  Captured out;
  Captured err;
  const int status =
      brevix::html::run(static_cast<int>(argv.size()) - 1, argv.data(), out.file(), err.file());
  return {status, out.text(), err.text()};
}

// Writes db, makes its site in a fresh directory beside it and checks everything the site
// checker checks; a sound guide must also show every section and end with status 0.
inline void check_guide(const std::filesystem::path& root, const Bytes& db, bool sound,
                        const std::string& what) {
  namespace fs = std::filesystem;
  SCOPED_TRACE(what);
  fs::remove_all(root / "g");
  fs::create_directory(root / "g");
  write_file(root / "g" / "G.ng", as_string(db));
  const SiteRun r =
      run_html({"-o", (root / "g" / "site").string(), (root / "g" / "G.ng").string()});
  // Nothing beside the database and the site.
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
  // A file that is no guide at all (shorter than a header, or nothing readable behind it)
  // gets no site and says so.
  if (r.status == 1 && r.err.find("' is not a guide database (") != std::string::npos) {
    EXPECT_TRUE(db.size() < 378 ||
                guide::Guide::from_memory(db.data(), db.size()).file_table().scan_error == 1)
        << r.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "g"), fs::directory_iterator()), 1);
    return;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "g"), fs::directory_iterator()), 2);
  ASSERT_TRUE(r.status == 0 || r.status == 2) << r.status << r.err;
  EXPECT_EQ(r.status == 2, !r.err.empty()) << r.err;
  for (const auto& e : fs::directory_iterator(root / "g" / "site")) {
    EXPECT_TRUE(e.is_regular_file()) << e.path();
  }
  const auto site = load_site(root / "g" / "site");
  for (const auto& [name, text] : site.files) {
    const bool known = name == ".brevix-site" || name == "index.html" || name == "search.html" ||
                       name == "style.css" || name == "search.js" || name == "search-index.js" ||
                       name.starts_with("search-words-") || name.starts_with("search-lines-") ||
                       name.starts_with("G_") || name.starts_with("extra-");
    EXPECT_TRUE(known) << name;
  }
  if (r.status == 2) {
    EXPECT_NE(site.files.at("index.html").find("<section class=\"damage\""), std::string::npos);
  }
  auto problems = check_links(site);
  const auto content = check_content(site, db);
  problems.insert(problems.end(), content.begin(), content.end());
  const auto search = check_search(site, db);
  problems.insert(problems.end(), search.begin(), search.end());
  if (sound) {
    EXPECT_EQ(r.status, 0) << r.err;
    const auto complete = check_complete(site, db);
    problems.insert(problems.end(), complete.begin(), complete.end());
  }
  EXPECT_TRUE(problems.empty()) << join(problems);
}

}  // namespace brevix::testing
