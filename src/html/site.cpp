#include "html/site.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "guide/naming.h"
#include "cli/out_file.h"
#include "html/assets.h"
#include "html/glyphs.h"

namespace brevix::html {

namespace {

using namespace std::string_view_literals;
using guide::Guide;
using guide::ReadResult;
using guide::Section;

// Sections on one page of further sections (those of no source file).
constexpr std::size_t kExtraPerPage = 100;
// Targets outside the sequential walk that are read on their own, at most; a guide damaged
// beyond that shows further such targets as plain text. Bounds the memory a wrecked guide takes.
constexpr std::size_t kMaxStray = 200000;
// Damaged parts listed on index.html, at most (standard error gets all of them).
constexpr std::size_t kMaxListed = 1000;

std::string num(std::int64_t v) {
  return std::to_string(v);
}

void append_num(std::string& out, std::int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Words of a line for labels and the search index: runs of spaces as one, none at the ends.
std::string squeeze(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t k = 0;
  const std::size_t n = text.size();
  while (k < n) {
    while (k < n && text[k] == ' ') {
      ++k;
    }
    if (k == n) {
      break;
    }
    if (!out.empty()) {
      out += ' ';
    }
    const std::size_t word = k;
    while (k < n && text[k] != ' ') {
      ++k;
    }
    out.append(text.data() + word, k - word);
  }
  return out;
}

// A file name as a relative URL: every byte but letters, digits and - . _ ~ percent-encoded.
std::string url(std::string_view name) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (char ch : name) {
    const auto b = static_cast<unsigned char>(ch);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.' || b == '_' || b == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// Calls put(word) for each word of a line (the runs between spaces), in order.
template <class Put>
void for_each_word(std::string_view text, Put put) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    while (p < end && *p == ' ') {
      ++p;
    }
    const char* word = p;
    while (p < end && *p != ' ') {
      ++p;
    }
    if (p != word) {
      put(std::string_view(word, static_cast<std::size_t>(p - word)));
    }
  }
}

// The words of a line, space runs as one space, none at the ends, escaped for HTML.
void append_words_html(std::string& out, std::string_view text) {
  bool any = false;
  for_each_word(text, [&](std::string_view w) {
    if (any) {
      out += ' ';
    }
    append_html(out, w);
    any = true;
  });
}

std::string html_text(std::string_view bytes) {
  std::string out;
  append_html(out, bytes);
  return out;
}

// Where a reference leads: a page and the anchor of a section on it; page -1 when the
// reference leads to no rendered section and is shown as plain text.
struct Link {
  int page = -1;
  std::int64_t offset = 0;
  explicit operator bool() const { return page >= 0; }
};

// The first short entry line that leads to a target outside the short entry's own file.
struct Leader {
  std::int32_t target;
  std::int32_t short_offset;
  std::int32_t line;
};

// The latest short entry of the page being written, whose lines lead to the long entries behind
// it.
struct ShortContext {
  std::int64_t offset = -1;
  int page = -1;
  std::vector<guide::ShortLine> lines;
  std::vector<std::string> labels;  // each line's words, escaped, once asked for
  std::vector<Link> links;          // where each line leads, as its page shows it
  std::size_t cursor = 0;           // the line after the one that led to the last long entry
};

class SiteWriter {
 public:
  SiteWriter(Guide& g, const std::filesystem::path& dir, const SiteOptions& opt,
             const std::function<void(const Damage&)>& on_damage)
      : g_(g), dir_(dir), opt_(opt), on_damage_(on_damage) {}

  SiteResult run() {
    table_ = g_.file_table();
    files_ = std::max(table_.file_count(), 0);
    table_ascends_ = std::is_sorted(table_.addr.begin(), table_.addr.end());
    if (table_.scan_error != 0) {
      damage(table_.error_byte, "the conversion stops here with ERROR " + num(table_.scan_error) +
                                    "; the pages follow its source files as far as it found them");
    }
    walk();
    result_.menus = static_cast<int>(g_.menus().size());
    result_.files = files_;

    if (!open(index_js_, "search-index.js")) {
      return result_;
    }
    index_js_.write("var brevixIndex = [\n");
    menu_links();
    for (int f = 0; f < files_ && ok_; ++f) {
      if (has_page(f)) {
        file_page(f);
      }
    }
    extra_pages();
    if (!ok_) {
      return result_;
    }
    index_js_.write("];\nvar brevixPages = [");
    for (int p = 0; p < page_count(); ++p) {
      index_js_.write(p == 0 ? "\"" : ",\"");
      std::string name;
      append_js(name, url(page_name(p)));
      index_js_.write(name);
      index_js_.write("\"");
    }
    index_js_.write("];\n");
    finish(index_js_, "search-index.js");
    write_whole("style.css", kStyleSheet);
    search_page();
    index_page();
    result_.pages = 0;
    for (int p = 0; p < page_count(); ++p) {
      result_.pages += has_page(p) ? 1 : 0;
    }
    result_.written = ok_;
    return result_;
  }

 private:
  // ---- The sequential walk: every section from the first entry on, each read at its own
  // offset; after a section that cannot be read the walk goes on at the next source file.
  void walk() {
    std::vector<std::int64_t> resume(
        table_.addr.begin(), table_.addr.empty() ? table_.addr.end() : table_.addr.end() - 1);
    std::sort(resume.begin(), resume.end());
    std::int64_t at = g_.first_entry();
    while (at < g_.length()) {
      const guide::Skim r = g_.skim_at(at);
      if (r.ok()) {
        walk_.push_back(static_cast<std::int32_t>(at));
        if (r.is_short) {
          note_leaders(static_cast<std::int32_t>(at), r.targets);
        }
        at = r.end;
        continue;
      }
      stray_[static_cast<std::int32_t>(at)] = -1;
      damage(at, guide::describe(r.fault));
      auto next = std::upper_bound(resume.begin(), resume.end(), at);
      if (next == resume.end()) {
        break;
      }
      at = *next;
    }
    std::sort(leaders_.begin(), leaders_.end(),
              [](const Leader& a, const Leader& b) { return a.target < b.target; });
    // Sections of no source file come first among the further sections.
    for (std::int32_t s : walk_) {
      if (table_.file_of(s) < 0) {
        extras_.push_back(s);
      }
    }
    nofile_count_ = extras_.size();
    for (std::int32_t s : walk_) {
      const int f = table_.file_of(s);
      if (f >= 0) {
        by_file_.push_back({f, s});
      }
    }
    std::stable_sort(by_file_.begin(), by_file_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    file_empty_.assign(static_cast<std::size_t>(files_), true);
    for (const auto& [f, s] : by_file_) {
      file_empty_[static_cast<std::size_t>(f)] = false;
    }
    result_.sections = static_cast<long>(walk_.size());
  }

  // Lines that lead out of their short entry's own file (to an additional file, mostly): their
  // long entries link back up to them from another page.
  void note_leaders(std::int32_t offset, const std::vector<std::int32_t>& targets) {
    const int own = table_.file_of(offset);
    for (std::size_t m = 0; m < targets.size(); ++m) {
      const std::int32_t t = targets[m];
      if (t >= 0 && table_.file_of(t) != own && leaders_.size() < kMaxStray) {
        leaders_.push_back({t, offset, static_cast<std::int32_t>(m)});
      }
    }
  }

  // ---- Pages and links.
  // Every source file has its page when the boundary scan went through, as the conversion
  // writes every source file. When the scan stopped, the conversion writes none, and a file
  // gets a page only if a section of the walk lies in it: a wrecked menu can name thousands.
  bool has_page(int p) const {
    if (p >= files_) {
      return p < page_count();
    }
    return table_.scan_error == 0 || !file_empty_[static_cast<std::size_t>(p)];
  }
  int next_page(int p) const {
    for (++p; p < page_count(); ++p) {
      if (has_page(p)) {
        return p;
      }
    }
    return -1;
  }
  int prev_page(int p) const {
    for (--p; p >= 0; --p) {
      if (has_page(p)) {
        return p;
      }
    }
    return -1;
  }

  int page_count() const {
    return files_ + static_cast<int>((extras_.size() + kExtraPerPage - 1) / kExtraPerPage);
  }
  std::string page_name(int p) const {
    if (p < files_) {
      return make_fn(opt_.base, p) + ".html";
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "extra-%03d.html", p - files_ + 1);
    return buf;
  }
  std::string page_label(int p) const {
    std::string name = page_name(p);
    return name.substr(0, name.size() - 5);
  }
  int extra_page(std::size_t k) const { return files_ + static_cast<int>(k / kExtraPerPage); }

  // A page's name as a URL, built once per page.
  const std::string& page_url(int p) {
    if (static_cast<std::size_t>(p) >= page_urls_.size()) {
      page_urls_.resize(static_cast<std::size_t>(p) + 1);
    }
    std::string& u = page_urls_[static_cast<std::size_t>(p)];
    if (u.empty()) {
      u = url(page_name(p));
    }
    return u;
  }

  std::string href(const Link& l, int from_page) {
    std::string h;
    append_href(h, l, from_page);
    return h;
  }
  // The link's page (none within the same page) and its section's anchor.
  void append_href(std::string& out, const Link& l, int from_page) {
    if (l.page != from_page) {
      out += page_url(l.page);
    }
    out += "#s"sv;
    append_num(out, l.offset);
  }

  // Whether a section of the walk begins at t. Targets mostly lie a little behind the one before,
  // so the search looks a few places on from the last one found before it halves.
  bool in_walk(std::int32_t t) {
    const std::size_t n = walk_.size();
    for (std::size_t k = walk_hint_; k < n && k < walk_hint_ + 8; ++k) {
      if (walk_[k] == t) {
        walk_hint_ = k;
        return true;
      }
      if (walk_[k] > t) {
        break;
      }
    }
    const auto it = std::lower_bound(walk_.begin(), walk_.end(), t);
    if (it == walk_.end() || *it != t) {
      return false;
    }
    walk_hint_ = static_cast<std::size_t>(it - walk_.begin());
    return true;
  }

  // The file table's file_of, with the range of the file found last kept when the table
  // ascends (as a sound guide's does).
  int file_of(std::int64_t t) {
    if (t >= file_lo_ && t < file_hi_) {
      return file_cached_;
    }
    const int f = table_.file_of(t);
    if (f >= 0 && table_ascends_) {
      file_cached_ = f;
      file_lo_ = table_.addr[static_cast<std::size_t>(f)];
      file_hi_ = f + 1 < files_ ? table_.addr[static_cast<std::size_t>(f) + 1]
                                : std::numeric_limits<std::int64_t>::max();
    }
    return f;
  }

  // The link for a target: a section of the walk, or one read on its own at the target (which
  // then goes onto a page of further sections); every other target is shown as plain text.
  Link resolve(std::optional<std::int32_t> target) {
    if (!target || *target < 0) {
      return {};
    }
    const std::int32_t t = *target;
    if (in_walk(t)) {
      const int f = file_of(t);
      if (f >= 0) {
        return {f, t};
      }
      const auto k =
          std::lower_bound(extras_.begin(), extras_.begin() + nofile_count_, t) - extras_.begin();
      return {extra_page(static_cast<std::size_t>(k)), t};
    }
    if (auto it = stray_.find(t); it != stray_.end()) {
      return it->second < 0 ? Link{} : Link{extra_page(static_cast<std::size_t>(it->second)), t};
    }
    if (stray_.size() >= kMaxStray) {
      if (!stray_overflow_) {
        stray_overflow_ = true;
        damage(t,
               "too many targets outside the sections in file order; from here on they are "
               "shown as plain text");
      }
      return {};
    }
    const ReadResult r = g_.read_at(t);
    if (!r.ok()) {
      stray_[t] = -1;
      damage(t, std::string(guide::describe(r.fault)) + " (a reference leads here)");
      return {};
    }
    stray_[t] = static_cast<int>(extras_.size());
    extras_.push_back(t);
    return {extra_page(extras_.size() - 1), t};
  }

  void damage(std::int64_t offset, std::string why) {
    Damage d{offset, std::move(why)};
    on_damage_(d);
    ++result_.damage;
    if (listed_.size() < kMaxListed) {
      listed_.push_back(std::move(d));
    }
  }

  // ---- Files.
  bool open(OutFile& f, const std::string& name) {
    const std::filesystem::path path = dir_ / name;
    std::error_code ec;
    // Nothing to look at when there is nothing under the name yet (a fresh directory).
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
      // A database named like a file of its own site, in the site's directory, stays as it is.
      if (!opt_.database.empty() && std::filesystem::equivalent(path, opt_.database, ec)) {
        result_.is_database = ok_;
        fail(name);
        return false;
      }
      // A link in the directory under a name the site writes is replaced, not written through:
      // nothing is written outside the directory.
      if (std::filesystem::is_symlink(path, ec)) {
        std::filesystem::remove(path, ec);
      }
    }
    f = OutFile::create(path.string());
    if (!f.is_open()) {
      fail(name);
      return false;
    }
    return true;
  }
  void finish(OutFile& f, const std::string& name) {
    if (!f.close() && ok_) {
      fail(name);
    }
  }
  void fail(const std::string& name) {
    if (ok_) {
      ok_ = false;
      result_.failed_path = name;
    }
  }
  void write_whole(const std::string& name, std::string_view text) {
    OutFile f;
    if (ok_ && open(f, name)) {
      f.write(text);
      finish(f, name);
    }
  }

  // ---- The search index: [text, page, section] per short entry line, menu item and long
  // entry; page -1 stands for index.html.
  void index_entry(std::string_view text, int page, std::int64_t offset) {
    // Written straight into the file's buffer when the room it may take fits there, else into
    // a string first.
    const std::size_t room = 6 * text.size() + 64;
    if (room <= kDirectEntry) {
      char* const first = index_js_.reserve(room);
      if (char* const last = js_entry(first, text, page, offset)) {
        index_js_.commit(last);
      }
      return;
    }
    entry_.resize(room);
    if (char* const last = js_entry(entry_.data(), text, page, offset)) {
      index_js_.write(
          std::string_view(entry_.data(), static_cast<std::size_t>(last - entry_.data())));
    }
  }

  // Search index entries up to this many bytes are made in the file's buffer.
  static constexpr std::size_t kDirectEntry = 1 << 14;

  // One entry of the search index at o, which has room for 6 bytes a byte of text and 64 more:
  // the line's words, space runs as one space, in a JavaScript string, then the page and the
  // section. Returns its end; nullptr when the line has no words and there is no entry.
  char* js_entry(char* o, std::string_view text, int page, std::int64_t offset) {
    *o++ = '[';
    *o++ = '"';
    char* const first = o;
    bool space = false;
    for (const char ch : text) {
      const auto b = static_cast<unsigned char>(ch);
      if (b == ' ') {
        space = o != first;
        continue;
      }
      if (space) {
        *o++ = ' ';
        space = false;
      }
      if (b > 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '<') {
        *o++ = ch;
      } else {
        js_piece_.clear();
        append_js(js_piece_, std::string_view(&ch, 1));
        std::memcpy(o, js_piece_.data(), js_piece_.size());
        o += js_piece_.size();
      }
    }
    if (o == first) {
      return nullptr;
    }
    *o++ = '"';
    *o++ = ',';
    o = std::to_chars(o, o + 24, page).ptr;
    *o++ = ',';
    o = std::to_chars(o, o + 24, offset).ptr;
    *o++ = ']';
    *o++ = ',';
    *o++ = '\n';
    return o;
  }

  void menu_links() {
    for (const auto& menu : g_.menus()) {
      std::vector<Link> links;
      for (const auto& item : menu.items) {
        const Link l = resolve(item.target);
        links.push_back(l);
        index_entry(item.prompt, l ? l.page : -1, l ? l.offset : 0);
      }
      menu_links_.push_back(std::move(links));
    }
  }

  // The menu and item that open source file f, when a menu item does.
  std::optional<std::pair<std::size_t, std::size_t>> item_of_file(int f) const {
    if (f >= table_.menu_file_count) {
      return std::nullopt;
    }
    std::size_t k = static_cast<std::size_t>(f);
    for (std::size_t m = 0; m < g_.menus().size(); ++m) {
      if (k < g_.menus()[m].items.size()) {
        return std::make_pair(m, k);
      }
      k -= g_.menus()[m].items.size();
    }
    return std::nullopt;
  }

  const Leader* leader_of(std::int64_t target) const {
    auto it = std::lower_bound(leaders_.begin(), leaders_.end(), target,
                               [](const Leader& l, std::int64_t t) { return l.target < t; });
    return it != leaders_.end() && it->target == target ? &*it : nullptr;
  }

  // ---- Page frame.
  void page_top(std::string& out, const std::string& title) {
    const std::string guide = guide_title();
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"sv;
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"sv;
    out += "<title>" + title + (title.empty() ? "" : " \xE2\x80\x93 ") + guide + "</title>\n";
    out += "<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n"sv;
    out += "<header class=\"site\">\n<p class=\"guide\"><a href=\"index.html\">" + guide +
           "</a></p>\n";
    out += kSearchForm;
    out += "</header>\n"sv;
  }
  std::string guide_title() const {
    const std::string t = squeeze(g_.title());
    return t.empty() ? "Untitled guide" : html_text(t);
  }
  // Links to the pages before and after p, as far as they are known to be written.
  void pager(std::string& out, int p) {
    out += "<nav class=\"pager\" aria-label=\"Pages\">\n<ul>\n"sv;
    if (const int prev = prev_page(p); prev >= 0) {
      out += "<li><a rel=\"prev\" href=\"" + url(page_name(prev)) + "\">\xE2\x80\xB9 " +
             html_text(page_label(prev)) + "</a></li>\n";
    }
    out += "<li><a href=\"index.html\">Contents</a></li>\n"sv;
    if (const int next = next_page(p); next >= 0) {
      out += "<li class=\"next\"><a rel=\"next\" href=\"" + url(page_name(next)) + "\">" +
             html_text(page_label(next)) + " \xE2\x80\xBA</a></li>\n";
    }
    out += "</ul>\n</nav>\n"sv;
  }
  static void page_bottom(std::string& out) { out += "</body>\n</html>\n"sv; }

  // ---- Pages of source files.
  void file_page(int f) {
    const std::string name = page_name(f);
    if (!open(page_, name)) {
      return;
    }
    std::string out;
    std::string heading;
    std::string trail;
    if (auto item = item_of_file(f)) {
      const auto& menu = g_.menus()[item->first];
      const std::string prompt = html_text(squeeze(menu.items[item->second].prompt));
      heading = prompt.empty() ? "Source file " + html_text(page_label(f)) : prompt;
      trail = "<li><a href=\"index.html#m" + num(static_cast<long>(item->first)) + "\">" +
              menu_title(item->first) + "</a></li>\n<li aria-current=\"page\">" + prompt +
              "</li>\n";
    } else {
      heading = "Source file " + html_text(page_label(f));
      if (const Leader* l = leader_of(table_.addr[static_cast<std::size_t>(f)])) {
        trail = "<li>Reached from " + leader_link(*l, f) + "</li>\n";
      } else {
        trail = "<li>Reached from no menu item</li>\n";
      }
    }
    page_top(out, heading);
    pager(out, f);
    out += "<main>\n<nav class=\"trail\" aria-label=\"Where this page is\">\n<ol>\n" + trail +
           "</ol>\n</nav>\n";
    out += "<h1>" + heading + "</h1>\n<p class=\"file\">Source file <code>" +
           html_text(page_label(f)) + "</code></p>\n";
    page_.write(out);
    ctx_ = {};
    auto it = std::lower_bound(by_file_.begin(), by_file_.end(), f,
                               [](const auto& e, int file) { return e.first < file; });
    for (; it != by_file_.end() && it->first == f; ++it) {
      section(it->second, f);
    }
    out.clear();
    out += "</main>\n<footer>\n"sv;
    pager(out, f);
    out += "</footer>\n"sv;
    page_bottom(out);
    page_.write(out);
    finish(page_, name);
  }

  std::string menu_title(std::size_t m) const {
    const std::string t = html_text(squeeze(g_.menus()[m].title));
    return t.empty() ? "Menu " + num(static_cast<long>(m + 1)) : t;
  }

  // A link to the short entry line that a leader names: to the line itself when it is a link
  // (its target is shown), else to its short entry.
  std::string leader_link(const Leader& l, int from_page) {
    const ReadResult r = g_.read_at(l.short_offset);
    std::string text = "a short entry";
    if (r.ok() && r.section.is_short() &&
        static_cast<std::size_t>(l.line) < r.section.short_entry().lines.size()) {
      const std::string words =
          squeeze(r.section.short_entry().lines[static_cast<std::size_t>(l.line)].text);
      if (!words.empty()) {
        text = html_text(words);
      }
    }
    const Link to_short = resolve(l.short_offset);
    if (!to_short) {
      return text;
    }
    std::string h = to_short.page == from_page ? "" : url(page_name(to_short.page));
    if (resolve(l.target)) {
      h += "#l" + num(l.short_offset) + "-" + num(l.line);
    } else {
      h += "#s" + num(l.short_offset);
    }
    return "<a href=\"" + h + "\">" + text + "</a>";
  }

  // ---- Pages of further sections.
  void extra_pages() {
    std::string out;
    for (std::size_t k = 0; k < extras_.size() && ok_; ++k) {
      const int p = extra_page(k);
      const std::string name = page_name(p);
      if (k % kExtraPerPage == 0) {
        if (!open(page_, name)) {
          return;
        }
        out.clear();
        const std::string heading = "Further sections " + num(static_cast<long>(p - files_ + 1));
        page_top(out, heading);
        pager(out, p);
        out += "<main>\n<h1>" + heading +
               "</h1>\n<p class=\"file\">Sections that belong to no source file of the "
               "conversion.</p>\n";
        page_.write(out);
        ctx_ = {};
      }
      section(extras_[k], p);
      if ((k + 1) % kExtraPerPage == 0 || k + 1 == extras_.size()) {
        out.clear();
        out += "</main>\n<footer>\n"sv;
        pager(out, p);
        out += "</footer>\n"sv;
        page_bottom(out);
        page_.write(out);
        finish(page_, name);
      }
    }
  }

  // ---- Sections.
  void section(std::int64_t offset, int page) {
    out_.clear();
    if (g_.is_long_at(offset)) {
      long_entry(offset, page);
      return;
    }
    ReadResult& r = current_;
    g_.read_at(offset, r);
    if (!r.ok()) {
      // Read once already, so only a file that changed under us gets here.
      damage(offset, guide::describe(r.fault));
      return;
    }
    short_entry(r.section, page, out_);
    // Kept for the long entries behind it, which link back up to its lines.
    ctx_.offset = r.section.offset;
    ctx_.page = page;
    std::swap(ctx_.lines, std::get<guide::ShortEntry>(r.section.entry).lines);
    for (std::string& l : ctx_.labels) {
      l.clear();
    }
    ctx_.cursor = 0;
    std::swap(ctx_.links, line_links_);
    page_.write(out_);
  }

  void short_entry(const Section& s, int page, std::string& out) {
    const std::string off = num(s.offset);
    out += "<section class=\"entry short\" id=\"s"sv;
    out += off;
    out += "\">\n<pre>"sv;
    const auto& lines = s.short_entry().lines;
    line_links_.clear();
    for (std::size_t m = 0; m < lines.size(); ++m) {
      if (m > 0) {
        out += '\n';
      }
      const Link l = resolve(lines[m].target);
      line_links_.push_back(l);
      if (l) {
        out += "<a id=\"l"sv;
        out += off;
        out += '-';
        append_num(out, static_cast<std::int64_t>(m));
        out += "\" href=\""sv;
        append_href(out, l, page);
        out += "\">"sv;
        append_html(out, lines[m].text);
        out += "</a>"sv;
      } else {
        append_html(out, lines[m].text);
      }
      index_entry(lines[m].text, page, s.offset);
    }
    out += "</pre>\n</section>\n"sv;
  }

  // A long entry's text as it is read: its lines joined by line feeds, escaped; the first line
  // that holds more than spaces kept for the search index.
  struct LongText {
    HtmlOut* out = nullptr;
    bool open = false;      // a line has begun and not ended
    std::size_t lines = 0;  // lines begun
    bool first_found = false;
    std::string first;  // the current line until the first line with more than spaces is found

    void begin() {
      if (!open) {
        if (lines++ > 0) {
          out->put('\n');
        }
        open = true;
      }
    }
    void text(std::string_view chars) {
      begin();
      out->html_xor(reinterpret_cast<const std::uint8_t*>(chars.data()), chars.size(), 0);
      if (!first_found) {
        first.append(chars);
      }
    }
    // The stored text of a window: its characters decoded and escaped in one pass each run,
    // straight into the page, its line ends and space runs as they come.
    const std::uint8_t* window(const std::uint8_t* p, const std::uint8_t* last,
                               const std::uint8_t* end) {
      // Up to the end of the first line with more than spaces, the line is kept as well.
      while (p < last && !first_found) {
        begin();
        const std::uint8_t* q = out->html_xor_plain(p, last, end, coding::kKey);
        for (const std::uint8_t* c = p; c < q; ++c) {
          first.push_back(static_cast<char>(coding::decode(*c)));
        }
        p = q;
        if (p == last) {
          return p;
        }
        if (*p == coding::kStoredLineEnd) {
          line_end();
          ++p;
        } else if (p + 1 < end) {
          spaces(coding::decode(p[1]));
          p += 2;
        } else {
          return p;  // a space run whose length byte lies in the next window
        }
      }
      // Behind it nothing is kept but the page.
      return p < last ? out->text_window(p, last, end, coding::kKey, open) : p;
    }
    void spaces(int n) {
      begin();
      out->spaces(static_cast<std::size_t>(n));
      if (!first_found) {
        first.append(static_cast<std::size_t>(n), ' ');
      }
    }
    void line_end() {
      begin();
      open = false;
      if (!first_found) {
        first_found = first.find_first_not_of(' ') != std::string::npos;
        if (!first_found) {
          first.clear();
        }
      }
    }
  };

  void long_entry(std::int64_t offset, int page) {
    std::string& out = out_;
    const std::string off = num(offset);
    out += "<section class=\"entry long\" id=\"s"sv;
    out += off;
    out += "\">\n"sv;
    steps(offset, page, out);
    out += "<pre>"sv;
    // The text goes into a buffer of its own that keeps its size from entry to entry, so that
    // making room costs nothing once it has grown; the markup around it stays in out.
    HtmlOut writer(text_, 0);
    LongText text;
    text.out = &writer;
    guide::LongEntry& e = seealso_;
    const guide::Fault f = g_.visit_long_at(offset, text, e);
    if (f != guide::Fault::none) {
      damage(offset, guide::describe(f));  // read once already: the file changed under us
      return;
    }
    page_.write(out);
    page_.write(std::string_view(text_.data(), writer.size()));
    out.clear();
    out += "</pre>\n"sv;
    if (!e.seealso.empty()) {
      out += "<nav class=\"seealso\" aria-label=\"See also\">\n<h2>See also</h2>\n<ul>\n"sv;
      for (const auto& see : e.seealso) {
        const Link l = resolve(see.target);
        out += "<li>"sv;
        if (l) {
          out += "<a href=\""sv;
          append_href(out, l, page);
          out += "\">"sv;
          append_html(out, see.title);
          out += "</a>"sv;
        } else {
          append_html(out, see.title);
        }
        out += "</li>\n"sv;
      }
      out += "</ul>\n</nav>\n"sv;
    }
    out += "</section>\n"sv;
    if (text.first.find_first_not_of(' ') != std::string::npos) {
      index_entry(text.first, page, offset);
    }
    page_.write(out);
  }

  // Up to the short entry line that leads to a long entry, and on to the targets of the lines
  // before and after it, as a guide viewer steps through them.
  void steps(std::int64_t offset, int page, std::string& out) {
    std::optional<std::size_t> line;
    // The long entries behind a short entry mostly follow its lines in order: look from the line
    // after the one found last, then from the start.
    const std::size_t count = ctx_.page == page ? ctx_.lines.size() : 0;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t m = (ctx_.cursor + k) % count;
      if (ctx_.lines[m].target && *ctx_.lines[m].target == offset) {
        line = m;
        ctx_.cursor = m + 1;
        break;
      }
    }
    ShortContext foreign;
    ShortContext* c = &ctx_;
    if (!line) {
      const Leader* l = leader_of(offset);
      if (l == nullptr) {
        return;
      }
      const ReadResult r = g_.read_at(l->short_offset);
      if (!r.ok() || !r.section.is_short()) {
        return;
      }
      foreign.offset = l->short_offset;
      foreign.page = resolve(l->short_offset).page;
      foreign.lines = r.section.short_entry().lines;
      if (foreign.page < 0 || static_cast<std::size_t>(l->line) >= foreign.lines.size()) {
        return;
      }
      c = &foreign;
      line = static_cast<std::size_t>(l->line);
    }
    const auto& lines = c->lines;
    c->labels.resize(lines.size());
    // A line's words, escaped, made once per line.
    const auto label = [&](std::size_t m) -> const std::string& {
      std::string& w = c->labels[m];
      if (w.empty()) {
        append_words_html(w, lines[m].text);
        if (w.empty()) {
          w = "line " + num(static_cast<long>(m + 1));
        }
      }
      return w;
    };
    out +=
        "<nav class=\"steps\" aria-label=\"Step through the list\">\n<ul>\n<li class=\"up\"><a href=\""sv;
    if (c->page != page) {
      out += page_url(c->page);
    }
    out += "#l"sv;
    append_num(out, c->offset);
    out += '-';
    append_num(out, static_cast<std::int64_t>(*line));
    out += "\">\xE2\x86\x91 "sv;
    out += label(*line);
    out += "</a></li>\n"sv;
    // Where each line leads: kept from the short entry's own page, else found now.
    if (c->links.size() != lines.size()) {
      c->links.clear();
      for (const auto& l : lines) {
        c->links.push_back(resolve(l.target));
      }
    }
    for (std::size_t m = *line; m-- > 0;) {
      if (const Link l = c->links[m]) {
        out += "<li class=\"prev\"><a rel=\"prev\" href=\""sv;
        append_href(out, l, page);
        out += "\">\xE2\x80\xB9 "sv;
        out += label(m);
        out += "</a></li>\n"sv;
        break;
      }
    }
    for (std::size_t m = *line + 1; m < lines.size(); ++m) {
      if (const Link l = c->links[m]) {
        out += "<li class=\"next\"><a rel=\"next\" href=\""sv;
        append_href(out, l, page);
        out += "\">"sv;
        out += label(m);
        out += " \xE2\x80\xBA</a></li>\n"sv;
        break;
      }
    }
    out += "</ul>\n</nav>\n"sv;
  }

  // ---- index.html and search.html.
  void index_page() {
    std::string out;
    page_top(out, "");
    out += "<main>\n<h1>" + guide_title() + "</h1>\n";
    bool credits = false;
    for (const auto& line : g_.credits()) {
      const std::string w = squeeze(line);
      if (w.empty()) {
        continue;
      }
      out += credits ? "<br>\n" : "<p class=\"credits\">\n";
      credits = true;
      append_html(out, w);
    }
    if (credits) {
      out += "\n</p>\n"sv;
    }
    for (std::size_t m = 0; m < g_.menus().size(); ++m) {
      const auto& menu = g_.menus()[m];
      out += "<nav class=\"menu\" id=\"m" + num(static_cast<long>(m)) + "\" aria-labelledby=\"mh" +
             num(static_cast<long>(m)) + "\">\n<h2 id=\"mh" + num(static_cast<long>(m)) + "\">" +
             menu_title(m) + "</h2>\n<ul>\n";
      for (std::size_t k = 0; k < menu.items.size(); ++k) {
        const Link& l = menu_links_[m][k];
        const std::string prompt = html_text(squeeze(menu.items[k].prompt));
        out += "<li>"sv;
        if (l) {
          out += "<a href=\"" + href(l, -1) + "\">" + (prompt.empty() ? "(untitled)" : prompt) +
                 "</a>";
        } else {
          out += prompt + " <span class=\"note\">(leads to no readable section)</span>";
        }
        out += "</li>\n"sv;
      }
      out += "</ul>\n</nav>\n"sv;
    }
    out += "<nav class=\"files\" aria-labelledby=\"ph\">\n<h2 id=\"ph\">Pages</h2>\n<ol>\n"sv;
    for (int p = 0; p < page_count(); ++p) {
      if (!has_page(p)) {
        continue;
      }
      out += "<li><a href=\"" + url(page_name(p)) + "\">" + html_text(page_label(p)) + "</a>";
      if (auto item = item_of_file(p)) {
        const std::string prompt =
            html_text(squeeze(g_.menus()[item->first].items[item->second].prompt));
        if (!prompt.empty()) {
          out += " \xE2\x80\x93 " + prompt;
        }
      } else if (p >= files_) {
        out += " \xE2\x80\x93 sections of no source file"sv;
      } else {
        out += " \xE2\x80\x93 additional file"sv;
      }
      out += "</li>\n"sv;
    }
    out += "</ol>\n</nav>\n"sv;
    if (result_.damage > 0) {
      out += "<section class=\"damage\" aria-labelledby=\"dh\">\n<h2 id=\"dh\">Damage</h2>\n<p>" +
             num(result_.damage) + (result_.damage == 1 ? " part" : " parts") +
             " of the database could not be read; the rest of the guide is shown.</p>\n<ul>\n";
      for (const Damage& d : listed_) {
        out += "<li>byte " + num(d.offset) + ": ";
        append_html(out, d.why);
        out += "</li>\n"sv;
      }
      if (result_.damage > static_cast<long>(listed_.size())) {
        out +=
            "<li>and " + num(result_.damage - static_cast<long>(listed_.size())) + " more</li>\n";
      }
      out += "</ul>\n</section>\n"sv;
    }
    out += "</main>\n<footer>\n<p class=\"made\">Made from <code>"sv;
    append_html(out, opt_.db_name);
    out += "</code> by brevix-html.</p>\n</footer>\n"sv;
    page_bottom(out);
    write_whole("index.html", out);
  }

  void search_page() {
    std::string out;
    page_top(out, "Search");
    out += kSearchBody;
    page_bottom(out);
    write_whole("search.html", out);
  }

  Guide& g_;
  const std::filesystem::path& dir_;
  const SiteOptions& opt_;
  const std::function<void(const Damage&)>& on_damage_;
  SiteResult result_;
  bool ok_ = true;

  guide::FileTable table_;
  int files_ = 0;
  std::vector<std::int32_t> walk_;  // the sections in file order, ascending
  std::size_t walk_hint_ = 0;       // where in walk_ the last target was found
  bool table_ascends_ = false;
  int file_cached_ = -1;  // the file found last and its range
  std::int64_t file_lo_ = 0, file_hi_ = 0;
  std::vector<std::pair<int, std::int32_t>> by_file_;  // (file, section) of the walk
  std::vector<bool> file_empty_;                       // no section of the walk lies in the file
  std::vector<std::int32_t> extras_;             // sections of no file: walk ones, then stray ones
  std::size_t nofile_count_ = 0;                 // how many of extras_ come from the walk
  std::unordered_map<std::int32_t, int> stray_;  // read on its own: index in extras_, or -1
  bool stray_overflow_ = false;
  std::vector<Leader> leaders_;  // by target
  std::vector<Damage> listed_;
  std::vector<std::vector<Link>> menu_links_;
  ShortContext ctx_;

  OutFile page_;
  OutFile index_js_;
  ReadResult current_;                  // the short entry being written, read into again and again
  guide::LongEntry seealso_;            // the see-also block of the long entry being written
  std::vector<std::string> page_urls_;  // by page, as they are asked for
  std::vector<Link> line_links_;        // where the lines of the short entry being written lead
  std::string out_;                     // one section's markup, its buffer kept
  std::string text_;      // a long entry's text as written: the front, up to the writer's size
  std::string js_piece_;  // one byte of guide text in a JavaScript string
  std::string entry_;     // one entry of the search index, its buffer kept
};

}  // namespace

SiteResult write_site(guide::Guide& guide, const std::filesystem::path& dir,
                      const SiteOptions& options,
                      const std::function<void(const Damage&)>& on_damage) {
  return SiteWriter(guide, dir, options, on_damage).run();
}

}  // namespace brevix::html
