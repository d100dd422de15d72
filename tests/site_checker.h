// The site checker: reads a site that brevix-html wrote and the database it came from, and lists
// every fault it finds. Links: every href, src and form action leads to a file of the site and,
// with a fragment, to an id in it; nothing leads off the site. Text: valid UTF-8, no control
// character, the charset declared. Content: every rendered section shows all its lines; every
// short entry line, see-also title and menu item whose target is rendered is a link that lands
// on that target, and one whose target is not rendered is no link. The search index names only
// pages and anchors that exist.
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
#include "html/program.h"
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

inline std::string html(const std::string& bytes) {
  std::string out;
  html::append_html(out, bytes);
  return out;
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
  // The search index: every entry's page and anchor exist.
  auto js = site.files.find("search-index.js");
  if (js == site.files.end()) {
    problems.push_back("no search-index.js");
    return problems;
  }
  const std::string& index = js->second;
  std::vector<std::string> pages;
  const std::string pages_key = "var brevixPages = [";
  const std::size_t list_at = index.find(pages_key);
  if (list_at == std::string::npos) {
    problems.push_back("search-index.js: no page list");
  } else {
    const std::size_t list_end = index.find("];", list_at);
    const std::string list =
        index.substr(list_at + pages_key.size(), list_end - list_at - pages_key.size());
    for (std::size_t q = list.find('"'); q != std::string::npos; q = list.find('"', q)) {
      const std::size_t end = list.find('"', q + 1);
      pages.push_back(site_detail::percent_decode(list.substr(q + 1, end - q - 1)));
      q = end + 1;
    }
  }
  // Entries: ["text",page,offset], one a line; the two numbers follow the last quote.
  std::size_t start = 0;
  while (start < index.size()) {
    const std::size_t end = index.find('\n', start);
    const std::string line = index.substr(start, end - start);
    start = end == std::string::npos ? index.size() : end + 1;
    if (!line.starts_with("[\"")) {
      continue;
    }
    const std::size_t quote = line.rfind('"');
    long page = 0;
    long long offset = 0;
    if (!line.ends_with("],") ||
        std::sscanf(line.c_str() + quote, "\",%ld,%lld],", &page, &offset) != 2) {
      problems.push_back("search-index.js: bad entry " + line);
      continue;
    }
    if (page < 0) {
      continue;
    }
    const std::string id = "s" + std::to_string(offset);
    if (static_cast<std::size_t>(page) >= pages.size() ||
        site.ids.count(pages[static_cast<std::size_t>(page)]) == 0 ||
        site.ids.at(pages[static_cast<std::size_t>(page)]).count(id) == 0) {
      problems.push_back("search-index.js: entry leads nowhere: " + line);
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
      std::size_t at = block.find("<nav class=\"seealso\"");
      for (const auto& see : e.seealso) {
        const std::string title = site_detail::html(see.title);
        at = at == std::string::npos ? at : block.find("<li>", at);
        if (at == std::string::npos) {
          problems.push_back(page + ": " + id + " lacks see-also " + see.title);
          break;
        }
        const auto li_end = block.find("</li>", at);
        const std::string li = block.substr(at, li_end - at);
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
      at = index.find("<li>", at);
      const auto li_end = index.find("</li>", at);
      const std::string li = index.substr(at, li_end - at);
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
                       name == "style.css" || name == "search-index.js" || name.starts_with("G_") ||
                       name.starts_with("extra-");
    EXPECT_TRUE(known) << name;
  }
  if (r.status == 2) {
    EXPECT_NE(site.files.at("index.html").find("<section class=\"damage\""), std::string::npos);
  }
  auto problems = check_links(site);
  const auto content = check_content(site, db);
  problems.insert(problems.end(), content.begin(), content.end());
  if (sound) {
    EXPECT_EQ(r.status, 0) << r.err;
    const auto complete = check_complete(site, db);
    problems.insert(problems.end(), complete.begin(), complete.end());
  }
  EXPECT_TRUE(problems.empty()) << join(problems);
}

}  // namespace brevix::testing
