/*
 * Gathers the sites of several guides into one library directory, with a shared search and an
 * index page. claim makes the directory and opens a scratch file; add_words then appends each
 * guide's sorted word list to that file as a block; write merges the blocks into word shards and
 * library-index.js, writes the library's pages, style and script, and commits. So the calls go
 * claim, then add_words for each guide, then write. A library whose commit never happens is undone
 * by the destructor, and a successful one removes the directories of guides the earlier library
 * had but this one lacks.
 */
#include "html/library.h"

#include <algorithm>
#include <fstream>
#include <queue>
#include <system_error>

#include "cli/interrupt.h"
#include "cli/paths.h"
#include "html/assets.h"
#include "html/markup.h"
#include "html/search_index.h"

namespace brevix::html {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

namespace {

// About how large a word shard of the library grows before the next begins.
constexpr std::size_t kShardBytes = 64 << 10;

// What the library's pages add to the sites' stylesheet.
constexpr std::string_view kLibraryStyle = R"css(
/* The library: its guides, and search results by guide. */
ol.guides { list-style: none; padding: 0; }
ol.guides li { margin: 0 0 1rem; }
ol.guides a { display: inline-block; min-height: 24px; padding: 2px 0; font-weight: 600; }
ol.guides .credit { display: block; }
ol.guides .facts { display: block; color: var(--muted); font-size: 0.9rem; }
.damaged { color: var(--damage); }
div.hits h2 a { display: inline-block; min-height: 24px; padding: 2px 0; }
p.all a { display: inline-block; min-height: 24px; padding: 2px 0; }
)css";

// Sends the query as q to the library's own search.html, which library.js reads.
constexpr std::string_view kLibrarySearchForm =
    "<form class=\"search\" action=\"search.html\" method=\"get\" role=\"search\">\n"
    "<input type=\"search\" name=\"q\" id=\"q\" placeholder=\"Search every guide\" "
    "aria-label=\"Search every guide\">\n"
    "<button type=\"submit\">Search</button>\n"
    "</form>\n";

// library-index.js comes before library.js: plain script elements run in document order, so
// window.brevixLibrary is set by the time library.js looks for it. The status line and the results
// div are filled in by the script.
constexpr std::string_view kLibrarySearchBody = R"html(<main id="main">
<h1>Search the library</h1>
<noscript><p>Search needs JavaScript, which this browser does not run for this page.</p></noscript>
<p id="status" role="status">Type a word into the search box above.</p>
<div id="results"></div>
<p><button type="button" id="more" hidden>Search more guides</button></p>
</main>
<script src="library-index.js"></script>
<script src="library.js"></script>
)html";

// The library's search, library.js. It takes the query apart as the guides' search does, finds
// the guides that hold a word beginning with each of the query's words in the library's index,
// then looks in each such guide's own index for the lines that hold all of them, a few guides at
// a time, and lists the first lines of each guide under its title. A guide's scripts hand their
// data over by global names; the script element that runs (document.currentScript) tells whose
// data it is, so that the guides load side by side.
constexpr std::string_view kLibraryScriptHead = R"js(// brevix-html: the library's search page.
(function () {
  "use strict";
  var guidesAtOnce = 20;  // guides searched at a time
  var linesShown = 5;     // lines listed for each guide
)js";

// Its second part, behind the query.
constexpr std::string_view kLibraryScriptIndex = R"js(  var library = window.brevixLibrary;
  if (!library) {
    status.textContent = "The library's search index (library-index.js) is missing from this folder.";
    return;
  }
  status.textContent = "Searching…";

  window.brevixShard = function (kind, k, data) {
    document.currentScript.brevixData = data;
  };
  window.brevixLibraryShard = function (k, data) {
    document.currentScript.brevixData = data;
  };
  var loading = {};
  // A script's data, loaded once (a script works from a folder opened as file://).
  function load(src, take) {
    if (!loading[src]) {
      loading[src] = new Promise(function (resolve, reject) {
        var s = document.createElement("script");
        s.src = src;
        s.onload = function () {
          var data = take(s);
          if (data) {
            resolve(data);
          } else {
            reject(new Error(src));
          }
        };
        s.onerror = function () {
          reject(new Error(src));
        };
        document.head.appendChild(s);
      });
    }
    return loading[src];
  }
  function handed(s) {
    return s.brevixData;
  }
  // A guide's search-index.js sets brevixIndex as it runs; its load event follows at once.
  function guideIndex() {
    var index = window.brevixIndex;
    window.brevixIndex = undefined;
    return index;
  }
)js";

constexpr std::string_view kLibraryScriptTail = R"js(  var unique = words.filter(function (w, k) {
    return words.indexOf(w) === k;
  });
  // The lines of guide g that hold every word, and the first of them placed.
  function searchGuide(g) {
    var dir = library.guides[g][0];
    return load(dir + "search-index.js", guideIndex).then(function (index) {
      var shard = function (k) {
        return load(dir + "search-words-" + k + ".js", handed);
      };
      return Promise.all(unique.map(function (w) {
        return found(w, index.words, shard, index.lines);
      })).then(function (lists) {
        var hits = lists.reduce(both);
        var shown = Array.prototype.slice.call(hits, 0, linesShown);
        return Promise.all(shown.map(function (n) {
          var s = lastAtMost(index.lineShards, n);
          return load(dir + "search-lines-" + s + ".js", handed).then(function (data) {
            return place(index, data, index.lineShards[s], n);
          });
        })).then(function (places) {
          return {guide: g, count: hits.length, places: places};
        });
      });
    });
  }
  var said = "“" + query.trim().replace(/\s+/g, " ") + "”";
  var lines = 0, guides = 0;
  function show(hit) {
    var dir = library.guides[hit.guide][0];
    var section = document.createElement("div");
    section.className = "hits";
    var h = document.createElement("h2");
    var a = document.createElement("a");
    a.href = dir + "index.html";
    a.textContent = library.guides[hit.guide][1];
    h.appendChild(a);
    // Guides of one title are told apart by their directories.
    var name = document.createElement("span");
    name.className = "name";
    name.textContent = decodeURIComponent(dir.slice(0, -1));
    h.appendChild(document.createTextNode(" "));
    h.appendChild(name);
    section.appendChild(h);
    var list = document.createElement("ol");
    list.className = "results";
    hit.places.forEach(function (p) {
      if (!p) {
        return;
      }
      var li = document.createElement("li");
      var link = document.createElement("a");
      link.href = dir + p.href;
      link.textContent = p.label || "(a line without words)";
      li.appendChild(link);
      var where = document.createElement("span");
      where.className = "where";
      where.textContent = p.where;
      li.appendChild(document.createTextNode(" "));
      li.appendChild(where);
      list.appendChild(li);
    });
    section.appendChild(list);
    if (hit.count > hit.places.length) {
      var all = document.createElement("p");
      all.className = "all";
      var more = document.createElement("a");
      more.href = dir + "search.html?q=" + encodeURIComponent(query);
      more.textContent = "All " + hit.count + " lines in this guide";
      all.appendChild(more);
      section.appendChild(all);
    }
    results.appendChild(section);
  }
  function searchFrom(candidates, from) {
    var batch = candidates.slice(from, from + guidesAtOnce);
    return Promise.all(batch.map(searchGuide)).then(function (hits) {
      hits.forEach(function (hit) {
        if (hit.count > 0) {
          lines += hit.count;
          guides++;
          show(hit);
        }
      });
      var to = from + batch.length;
      status.textContent = (lines === 0 ? "Nothing" : lines === 1 ? "1 line" : lines + " lines") +
          " found for " + said + (guides === 0 ? "" : guides === 1 ? " in 1 guide" :
          " in " + guides + " guides") + (to < candidates.length ?
          " (" + to + " of the " + candidates.length + " guides that hold these words searched)" :
          "") + ".";
      more.hidden = to >= candidates.length;
      more.onclick = function () {
        more.hidden = true;
        searchFrom(candidates, to);
      };
    });
  }
  var libraryShard = function (k) {
    return load("library-words-" + k + ".js", handed);
  };
  Promise.all(unique.map(function (w) {
    return found(w, library.words, libraryShard, library.guides.length);
  })).then(function (lists) {
    var candidates = Array.prototype.slice.call(lists.reduce(both));
    return searchFrom(candidates, 0);
  }).catch(function (e) {
    status.textContent = "A part of the search index could not be loaded: " + e.message;
  });
})();
)js";

// The head and header of a page of the library.
void library_top(std::string& out, const std::string& title, const std::string& lang) {
  // title and lang go in as given, so callers must pass them ready for HTML.
  out += "<!DOCTYPE html>\n<html lang=\"" + lang + "\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"sv;
  out += "<title>" + title + "</title>\n";
  out += "<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n"sv;
  out += "<a class=\"skip\" href=\"#main\">Skip to the content</a>\n"sv;
  // Links to index.html and style.css are relative, so every page built with this header sits at
  // the library's top level.
  out += "<header class=\"site\">\n<p class=\"guide\"><a href=\"index.html\">Library</a></p>\n"sv;
  out += kLibrarySearchForm;
  out += "</header>\n"sv;
}

// Postings of ascending numbers, as the search index writes them.
void append_gap(std::string& out, std::uint32_t gap) {
  // The gap is split into 5-bit digits, lowest first, and written highest first. Every digit
  // except the last is taken from the table's upper half (32 + d) and the last from its lower
  // half, which marks where a number ends. For 37 = 1·32 + 5, digits holds [5, 1], and the output
  // is kPostingDigits[33] then kPostingDigits[5]. A gap of 0 still writes one character. Eight
  // digits cover 40 bits, more than 32.
  char digits[8];
  int n = 0;
  do {
    digits[n++] = static_cast<char>(gap & 31);
    gap >>= 5;
  } while (gap != 0);
  while (n > 1) {
    out += kPostingDigits[32 + static_cast<std::size_t>(digits[--n])];
  }
  out += kPostingDigits[static_cast<std::size_t>(digits[0])];
}

// A guide's block of words in the scratch file, read a little at a time.
class WordCursor {
 public:
  // Reads only the byte range [at, end) of the scratch file. Many cursors share one FILE*, which
  // is why every refill seeks first.
  WordCursor(std::FILE* f, std::uint64_t at, std::uint64_t end, std::uint32_t guide)
      : f_(f), at_(at), end_(end), guide_(guide) {}
  std::uint32_t guide() const { return guide_; }
  const std::string& word() const { return word_; }
  // The next word, false at the block's end (or a read that fails: `failed`).
  bool next(bool& failed) {
    word_.clear();
    for (;;) {
      if (pos_ == buf_.size()) {
        if (at_ >= end_) {
          // A last word with no line feed behind it is still returned once; after that, an empty
          // word_ gives false.
          return !word_.empty();
        }
        // A refill is capped at what is left of the block, so it never reads into the next guide's
        // block.
        buf_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBuffer, end_ - at_)));
        if (std::fseek(f_, static_cast<long>(at_), SEEK_SET) != 0 ||
            std::fread(buf_.data(), 1, buf_.size(), f_) != buf_.size()) {
          // On a failed read the cursor reports false, like a block's end, and only failed tells
          // the two apart.
          failed = true;
          return false;
        }
        at_ += buf_.size();
        pos_ = 0;
      }
      const char c = buf_[pos_++];
      if (c == '\n') {
        return true;
      }
      word_ += c;
    }
  }

 private:
  static constexpr std::size_t kBuffer = 2048;
  std::FILE* f_;
  std::uint64_t at_;
  std::uint64_t end_;
  std::uint32_t guide_;
  std::string buf_;
  std::size_t pos_ = 0;
  std::string word_;
};

}  // namespace

Library::Library(fs::path dir) : dir_(dir), files_(dir, fs::path()) {}

// Directories are tried deepest last made first, since a parent can only go once its children
// have.
Library::~Library() {
  if (committed_) {
    return;
  }
  // A library not put in place leaves its directory as it was: made by this run, it goes when
  // no guide's site is in it.
  files_.discard();
  for (auto d = made_.rbegin(); d != made_.rend(); ++d) {
    remove_empty_directory(*d);
  }
}

bool Library::claim(bool force) {
  if (!files_.claim(force)) {
    return false;
  }
  // Made before any guide's site: the guides' sites are made in it side by side, and none of
  // them may take it away again.
  std::string why;
  const std::string dir = utf8_name(dir_);
  // Every directory made is reported to interrupt before the result is checked, so directories
  // made by a partial success are reported too.
  const bool made = make_directories(dir, made_, why);
  for (const std::string& d : made_) {
    interrupt::made_directory(d);
  }
  if (!made) {
    files_.fail("cannot create directory '" + dir + "': " + why);
    return false;
  }
  // The guides' words gather in a scratch file of the library's, opened now, by the run rather
  // than by a guide: an interrupt takes it away until the library is in place.
  words_open_ = files_.open_scratch(words_);
  // claim succeeds only when the scratch file opens as well.
  return words_open_;
}

// Reads search-words-0.js, then 1, 2 and so on, until one fails to open. A line that begins with a
// quote gives the text up to the next quote as one word, and an empty word is skipped. All reading
// happens outside the lock; only the scratch write and the offsets are under it, so guides can add
// their words side by side. Blocks land in the order they arrive, each tagged with its k.
void Library::add_words(std::size_t k, const fs::path& site) {
  // The guide's word shards hold its words in byte order, one a line: "word","postings",
  std::string block;
  for (int shard = 0;; ++shard) {
    std::ifstream in(site / ("search-words-" + num(shard) + ".js"), std::ios::binary);
    if (!in) {
      break;
    }
    std::string line;
    while (std::getline(in, line)) {
      if (line.size() > 1 && line[0] == '"') {
        const std::size_t end = line.find('"', 1);
        if (end != std::string::npos && end > 1) {
          block.append(line, 1, end - 1);
          block += '\n';
        }
      }
    }
  }
  const Lock lock(mutex_);
  if (!words_open_) {
    // Without an open scratch file, the words are dropped, and no block is recorded to be read
    // later.
    return;
  }
  words_.write(block);
  word_blocks_.push_back({k, {words_at_, words_at_ + block.size()}});
  words_at_ += block.size();
}

bool Library::write_search(const std::vector<LibraryGuide>& guides) {
  // The library's number of each guide whose site is written.
  std::vector<std::int64_t> number(guides.size(), -1);
  std::uint32_t count = 0;
  for (std::size_t k = 0; k < guides.size(); ++k) {
    if (guides[k].written) {
      number[k] = count++;
    }
  }
  std::FILE* scratch = nullptr;
  // word_blocks_ can only be non-empty when the scratch file was open, so no cursor is ever built
  // on a null scratch.
  if (words_open_) {
    scratch = files_.read_back_scratch(words_);
    if (scratch == nullptr) {
      files_.fail("cannot read back the library's scratch file of words");
      return false;
    }
  }
  // Every guide's words merged in byte order, a guide's number behind each.
  std::vector<WordCursor> cursors;
  for (const auto& [k, block] : word_blocks_) {
    // Blocks of guides that were not written are left out, so their words never reach the index.
    if (k < guides.size() && number[k] >= 0) {
      cursors.emplace_back(scratch, block.first, block.second,
                           static_cast<std::uint32_t>(number[k]));
    }
  }
  // std::priority_queue puts the greatest element on top, so with "later" as its order the top is
  // the smallest word, and on equal words the lowest guide number. Each word's guides therefore
  // come out in ascending order, which the gaps need.
  const auto later = [&](std::size_t a, std::size_t b) {
    const int c = cursors[a].word().compare(cursors[b].word());
    return c != 0 ? c > 0 : cursors[a].guide() > cursors[b].guide();
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> queue(later);
  bool failed = false;
  for (std::size_t c = 0; c < cursors.size(); ++c) {
    if (cursors[c].next(failed)) {
      queue.push(c);
    }
  }
  std::vector<std::string> firsts;
  OutFile shard;
  std::string entry;
  std::size_t shard_bytes = 0;
  const auto shard_name = [](std::size_t k) {
    return "library-words-" + num(static_cast<long>(k)) + ".js";
  };
  while (!queue.empty() && !failed && files_.ok()) {
    const std::string word = cursors[queue.top()].word();
    entry = "\"" + word + "\",\"";
    std::int64_t last = -1;
    // Every cursor standing on this word is taken, advanced, and pushed back if it has another.
    // For "cat" in guides 0, 3 and 4 the gaps are 1, 3 and 1: the first is counted from -1. A
    // guide that yields the same word twice gives g equal to last and adds nothing.
    while (!queue.empty() && cursors[queue.top()].word() == word) {
      const std::size_t c = queue.top();
      queue.pop();
      const std::uint32_t g = cursors[c].guide();
      if (static_cast<std::int64_t>(g) > last) {
        append_gap(entry, static_cast<std::uint32_t>(g - last));
        last = g;
      }
      if (cursors[c].next(failed)) {
        queue.push(c);
      }
    }
    entry += "\",\n";
    // firsts holds the first word of each shard, and its index is the shard's number. A shard is
    // closed only once it has reached kShardBytes, so it may exceed that by the entry that crossed
    // it.
    if (firsts.empty() || shard_bytes >= kShardBytes) {
      if (!firsts.empty()) {
        shard.write("]);\n");
        files_.finish(shard, shard_name(firsts.size() - 1));
      }
      // When a shard cannot be opened, the merge stops; the is_open test below keeps the unopened
      // shard from being written to or finished.
      if (!files_.open(shard, shard_name(firsts.size()))) {
        break;
      }
      firsts.push_back(word);
      shard.write("brevixLibraryShard(" + num(static_cast<long>(firsts.size() - 1)) + ",[\n");
      shard_bytes = 0;
    }
    shard.write(entry);
    shard_bytes += entry.size();
  }
  if (scratch != nullptr) {
    std::fclose(scratch);
  }
  if (failed) {
    files_.fail("cannot read back the library's scratch file of words");
  }
  if (!firsts.empty() && shard.is_open()) {
    shard.write("]);\n");
    files_.finish(shard, shard_name(firsts.size() - 1));
  }
  written_ += firsts.size();

  std::string out = "var brevixLibrary = {\n\"guides\": [";
  bool any = false;
  for (const LibraryGuide& g : guides) {
    if (!g.written) {
      continue;
    }
    out += any ? ",\n[\"" : "\n[\"";
    // title_js goes in as given, so it must already fit inside a double-quoted JavaScript string.
    out += url(g.dir) + "/\",\"" + g.title_js + "\"]";
    any = true;
  }
  out += "],\n\"words\": ["sv;
  for (std::size_t k = 0; k < firsts.size(); ++k) {
    out += k == 0 ? "\"" : ",\"";
    out += firsts[k];  // words are UTF-8 of letters and digits
    out += '"';
  }
  out += "]\n};\n"sv;
  files_.write_whole("library-index.js", out);
  ++written_;
  return files_.ok();
}

bool Library::write(const std::vector<LibraryGuide>& guides, const std::string& lang) {
  // When the search files fail, no page is written and nothing is committed.
  if (!write_search(guides)) {
    return false;
  }
  long in_library = 0;
  long damaged = 0;
  for (const LibraryGuide& g : guides) {
    in_library += g.written ? 1 : 0;
    damaged += g.written && g.damage > 0 ? 1 : 0;
  }
  std::string out;
  const std::string count = num(in_library) + (in_library == 1 ? " guide" : " guides");
  library_top(out, "Library of " + count, lang);
  out += "<main id=\"main\">\n<h1>Library</h1>\n<p>" + count;
  if (damaged > 0) {
    out += ", " + num(damaged) + (damaged == 1 ? " of them damaged" : " of them damaged");
  }
  out += ".</p>\n"sv;
  if (in_library > 0) {
    out += "<ol class=\"guides\">\n"sv;
    for (const LibraryGuide& g : guides) {
      if (!g.written) {
        continue;
      }
      out += "<li><a href=\"" + url(g.dir) + "/index.html\">" + g.title_html + "</a>\n";
      if (!g.credit_html.empty()) {
        out += "<span class=\"credit\">" + g.credit_html + "</span>\n";
      }
      out += "<span class=\"facts\">" + num(g.pages) + (g.pages == 1 ? " page" : " pages");
      if (g.damage > 0) {
        out += " \xC2\xB7 <span class=\"damaged\">damaged: " + num(g.damage) +
               (g.damage == 1 ? " part" : " parts") + " could not be read</span>";
      }
      out +=
          " \xC2\xB7 <span class=\"name\">" + file_name_html(g.db_shown) + "</span></span></li>\n";
    }
    out += "</ol>\n"sv;
  }
  // Guides not written are listed with their reason, and the section is opened by the first of
  // them only.
  bool missing = false;
  for (const LibraryGuide& g : guides) {
    if (g.written) {
      continue;
    }
    if (!missing) {
      out +=
          "<section class=\"damage\" aria-labelledby=\"nh\">\n<h2 id=\"nh\">Not in the "
          "library</h2>\n<ul>\n";
      missing = true;
    }
    out += "<li><span class=\"name\">" + file_name_html(g.db_shown) +
           "</span>: " + file_name_html(g.why) + "</li>\n";
  }
  if (missing) {
    out += "</ul>\n</section>\n"sv;
  }
  out +=
      "</main>\n<footer>\n<p class=\"made\">Made by brevix-html.</p>\n</footer>\n</body>\n</html>\n"sv;
  files_.write_whole("index.html", out);

  out.clear();
  library_top(out, "Search \xE2\x80\x93 Library", lang);
  out += kLibrarySearchBody;
  out += "</body>\n</html>\n"sv;
  files_.write_whole("search.html", out);
  files_.write_whole("style.css", std::string(kStyleSheet) + std::string(kLibraryStyle));
  // The five parts are joined in this order because each later part uses names defined by the
  // earlier ones.
  files_.write_whole("library.js", std::string(kLibraryScriptHead) + std::string(kSearchQuery) +
                                       std::string(kLibraryScriptIndex) +
                                       std::string(kIndexReading) +
                                       std::string(kLibraryScriptTail));
  written_ += 4;

  // The guides' directories are the library's; a guide whose site could not be written this
  // time keeps the one it had.
  for (const LibraryGuide& g : guides) {
    // A guide not written this run still keeps its directory when that directory exists, so the
    // commit does not drop an earlier site.
    if (!g.dir.empty() && file_kind(utf8_name(dir_ / fs_path(g.dir))) == FileKind::directory) {
      files_.own(g.dir);
    }
  }
  // committed_ is set only after a successful commit; until then the destructor discards
  // everything. The old guides go only after that.
  if (!files_.ok() || !files_.commit()) {
    return false;
  }
  committed_ = true;
  interrupt::keep_made_directories();
  remove_old_guides(guides);
  return true;
}

void Library::remove_old_guides(const std::vector<LibraryGuide>& guides) {
  // A directory the earlier library had for a guide it no longer has: the files its site's list
  // names go, then the list, then the directory when nothing else is in it.
  for (const std::string& name : files_.earlier()) {
    // Only plain names are handled: not empty, not starting with a dot, with no separator or
    // colon. A name that a guide of this library uses again is also skipped.
    if (name.empty() || name[0] == '.' || name.find_first_of("/\\:") != std::string::npos ||
        std::any_of(guides.begin(), guides.end(),
                    [&](const LibraryGuide& g) { return g.dir == name; })) {
      continue;
    }
    const fs::path site = dir_ / fs_path(name);
    if (file_kind(utf8_name(site)) != FileKind::directory) {
      continue;
    }
    std::ifstream list(site / SiteFiles::kList, std::ios::binary);
    std::string line;
    // Only directories whose list starts with the site marker are touched, so a directory not made
    // as a site is left alone.
    if (!list || !std::getline(list, line) || !line.starts_with("brevix-html site:")) {
      continue;
    }
    while (std::getline(list, line)) {
      const std::string file = from_url(line);
      // Each listed name is URL-decoded and held to the same plain-name rule, so removal stays
      // inside the site's own directory.
      if (file.empty() || file[0] == '.' || file.find_first_of("/\\:") != std::string::npos) {
        continue;
      }
      const std::string path = utf8_name(site / fs_path(file));
      const FileKind kind = file_kind(path);
      // Only regular files and symlinks are removed; other kinds of entry stay.
      if (kind == FileKind::regular || kind == FileKind::symlink) {
        remove_name(path);
      }
    }
    list.close();
    remove_name(utf8_name(site / SiteFiles::kList));
    // The directory goes only when nothing is left in it, so files not on the list keep it.
    remove_empty_directory(utf8_name(site));
  }
}

}  // namespace brevix::html
