#include "html/entry_pages.h"

#include <algorithm>
#include <utility>

#include "html/glyphs.h"
#include "html/markup.h"
#include "html/page_frame.h"
#include "input/coding.h"

namespace brevix::html {

namespace {

using namespace std::string_view_literals;

// A long entry's text as it is read: its lines marked and joined as TextLines says, escaped;
// the first line that holds more than spaces kept for the entry's heading.
struct LongText {
  HtmlOut* out = nullptr;
  TextLines lines;
  bool first_found = false;
  // The current line until the first line with more than spaces is found: a buffer that the
  // pages keep from entry to entry, so that it costs no memory to be made again.
  std::string& first;

  explicit LongText(std::string& line) : first(line) {}

  void text(std::string_view chars) {
    out->line_begin(lines);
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
      if (*p == coding::kStoredLineEnd) {
        line_end();
        ++p;
        continue;
      }
      if (*p == coding::kStoredSpaceRun) {
        if (p + 1 >= end) {
          return p;  // a space run whose length byte lies in the next window
        }
        spaces(coding::decode(p[1]));
        p += 2;
        continue;
      }
      out->line_begin(lines);
      const std::uint8_t* q = out->html_xor_plain(p, last, end, coding::kKey);
      const std::size_t at = first.size();
      first.resize(at + static_cast<std::size_t>(q - p));
      coding::decode_copy(first.data() + at, p, static_cast<std::size_t>(q - p));
      p = q;
    }
    // Behind it nothing is kept but the page.
    return p < last ? out->text_window(p, last, end, coding::kKey, lines) : p;
  }
  void spaces(int n) {
    out->line_begin(lines);
    out->spaces(static_cast<std::size_t>(n));
    if (!first_found) {
      first.append(static_cast<std::size_t>(n), ' ');
    }
  }
  void line_end() {
    out->line_end(lines);
    if (!first_found) {
      first_found = first.find_first_not_of(' ') != std::string::npos;
      if (!first_found) {
        first.clear();
      }
    }
  }
  // The end of the text: a last line that holds something and has no line end ends here.
  void finish() {
    if (lines.open) {
      out->line_end(lines);
    }
  }
};

}  // namespace

using guide::ReadResult;
using guide::Section;

void EntryPages::file_page(int f) {
  const std::string name = plan_.page_name(f);
  if (!page_.open(name)) {
    return;
  }
  std::string out;
  std::string heading;
  std::string trail;
  if (auto item = plan_.item_of_file(f)) {
    heading = plan_.content_label(f);
    trail = "<li><a href=\"index.html#m" + num(static_cast<long>(item->first)) + "\">" +
            plan_.menu_title(item->first) + "</a></li>\n<li aria-current=\"page\">" + heading +
            "</li>\n";
  } else {
    heading = plan_.content_label(f);
    if (const guide::Leader* l =
            plan_.walk().leader_of(plan_.table().addr[static_cast<std::size_t>(f)])) {
      trail = "<li>Reached from " + leader_link(*l, f) + "</li>\n";
    } else {
      trail = "<li>Reached from no menu item</li>\n";
    }
  }
  page_top(out, heading, plan_);
  pager(out, f, plan_, false);
  out += "<main id=\"main\">\n<nav class=\"trail\" aria-label=\"Where this page is\">\n<ol>\n" +
         trail + "</ol>\n</nav>\n";
  out += "<h1>" + heading + "</h1>\n<p class=\"file\">Source file <code>" +
         file_name_html(plan_.page_label(f)) + "</code></p>\n";
  if (const std::int64_t start = plan_.table().addr[static_cast<std::size_t>(f)];
      start == g_.length()) {
    out += "<p class=\"file\" id=\"s" + num(start) + "\">The source file is empty.</p>\n";
  }
  page_.write(out);
  ctx_ = {};
  for (const auto& [file, offset] : plan_.walk().sections_of(f)) {
    section(offset, f);
  }
  out.clear();
  out += "</main>\n<footer>\n"sv;
  pager(out, f, plan_, true);
  out += "</footer>\n"sv;
  page_bottom(out);
  page_.write(out);
  page_.finish(name);
}

// A link to the short entry line that a leader names: to the line itself when it is a link
// (its target is shown), else to its short entry.
std::string EntryPages::leader_link(const guide::Leader& l, int from_page) {
  const ReadResult r = g_.read_at(l.short_offset);
  std::string text = "a short entry";
  if (r.ok() && r.section.is_short() &&
      static_cast<std::size_t>(l.line) < r.section.short_entry().lines.size()) {
    const std::string words =
        squeeze(r.section.short_entry().lines[static_cast<std::size_t>(l.line)].text);
    if (!words.empty()) {
      text = html_text(words, plan_.page());
    }
  }
  const Link to_short = plan_.resolve(l.short_offset);
  if (!to_short) {
    return text;
  }
  std::string h = to_short.page == from_page ? "" : url(plan_.page_name(to_short.page));
  if (plan_.resolve(l.target)) {
    h += "#l" + num(l.short_offset) + "-" + num(l.line);
  } else {
    h += "#s" + num(l.short_offset);
  }
  return "<a href=\"" + h + "\">" + text + "</a>";
}

void EntryPages::extra_pages() {
  std::string out;
  for (std::size_t k = 0; k < plan_.walk().further().size() && files_.ok(); ++k) {
    const int p = plan_.extra_page(static_cast<std::int64_t>(k));
    const std::string name = plan_.page_name(p);
    if (k % PagePlan::kExtraPerPage == 0) {
      if (!page_.open(name)) {
        return;
      }
      out.clear();
      const std::string heading = plan_.content_label(p);
      page_top(out, heading, plan_);
      pager(out, p, plan_, false);
      out += "<main id=\"main\">\n<h1>" + heading + "</h1>\n<p class=\"file\">" +
             file_name_html(plan_.page_label(p)) +
             ": sections that belong to no source file of the conversion.</p>\n";
      page_.write(out);
      ctx_ = {};
    }
    section(plan_.walk().further()[k], p);
    if ((k + 1) % PagePlan::kExtraPerPage == 0 || k + 1 == plan_.walk().further().size()) {
      out.clear();
      out += "</main>\n<footer>\n"sv;
      pager(out, p, plan_, true);
      out += "</footer>\n"sv;
      page_bottom(out);
      page_.write(out);
      page_.finish(name);
    }
  }
}

void EntryPages::section(std::int64_t offset, int page) {
  out_.clear();
  if (g_.is_long_at(offset)) {
    long_entry(offset, page);
    return;
  }
  ReadResult& r = current_;
  g_.read_at(offset, r);
  if (!r.ok()) {
    // Read once already, so only a file that changed under us gets here.
    damage_.add(offset, guide::describe(r.fault));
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

// An entry's heading: its leading line, for those who go from heading to heading; the page
// shows the line itself in the entry, so the heading is for assistive technology only.
void EntryPages::heading(std::string_view leading, std::int64_t offset, std::string& out) {
  out += "<h2 class=\"vh\">"sv;
  const std::size_t before = out.size();
  append_words_html(out, leading, plan_.page());
  if (out.size() == before) {
    out += "Entry at byte "sv;
    append_num(out, offset);
  }
  out += "</h2>\n"sv;
}

void EntryPages::short_entry(const Section& s, int page, std::string& out) {
  const std::string off = num(s.offset);
  const auto& lines = s.short_entry().lines;
  line_links_.clear();
  bool any_link = false;
  std::string_view leading;
  for (const auto& line : lines) {
    line_links_.push_back(plan_.resolve(line.target));
    any_link = any_link || line_links_.back();
    if (leading.empty() && line.text.find_first_not_of(' ') != std::string::npos) {
      leading = line.text;
    }
  }
  out += "<section class=\"entry short\" id=\"s"sv;
  out += off;
  out += "\">\n"sv;
  heading(leading, s.offset, out);
  // Its lines link to their entries; one without links can still be scrolled by keyboard.
  out += any_link ? "<pre>"sv : "<pre tabindex=\"0\">"sv;
  for (std::size_t m = 0; m < lines.size(); ++m) {
    if (m > 0) {
      out += '\n';
    }
    const Link& l = line_links_[m];
    const bool words = lines[m].text.find_first_not_of(' ') != std::string::npos;
    if (l || words) {
      out += l ? "<a id=\"l"sv : "<span id=\"l"sv;
      out += off;
      out += '-';
      append_num(out, static_cast<std::int64_t>(m));
      if (l) {
        out += "\" href=\""sv;
        plan_.append_href(out, l, page);
      }
      out += "\">"sv;
      append_html(out, lines[m].text, plan_.page());
      out += l ? "</a>"sv : "</span>"sv;
    } else {
      append_html(out, lines[m].text, plan_.page());
    }
  }
  out += "</pre>\n</section>\n"sv;
}

void EntryPages::long_entry(std::int64_t offset, int page) {
  std::string& out = out_;
  const std::string off = num(offset);
  // The text goes into a buffer of its own that keeps its size from entry to entry, so that
  // making room costs nothing once it has grown; the markup around it goes into out.
  HtmlOut writer(text_, 0, plan_.page());
  first_line_.clear();
  LongText text(first_line_);
  text.out = &writer;
  line_prefix_ = "l" + off + "-";
  text.lines.id_prefix = line_prefix_;
  guide::LongEntry& e = seealso_;
  const guide::Fault f = g_.visit_long_at(offset, text, e);
  if (f != guide::Fault::none) {
    damage_.add(offset, guide::describe(f));  // read once already: the file changed under us
    return;
  }
  // The see-also titles mostly lead far away: what finding their sections reads is asked for
  // now, to come in while the text is written.
  seealso_targets_.clear();
  for (const auto& see : e.seealso) {
    if (see.target) {
      seealso_targets_.push_back(*see.target);
    }
  }
  plan_.walk().prefetch(seealso_targets_);
  text.finish();
  out += "<section class=\"entry long\" id=\"s"sv;
  out += off;
  out += "\">\n"sv;
  heading(text.first_found ? std::string_view(text.first) : std::string_view(), offset, out);
  steps(offset, page, out);
  // It may be wider than the window: a region that can be scrolled by keyboard.
  out += "<pre tabindex=\"0\">"sv;
  page_.write(out);
  page_.write(std::string_view(text_.data(), writer.size()));
  out.clear();
  out += "</pre>\n"sv;
  if (!e.seealso.empty()) {
    out += "<div class=\"seealso\">\n<h3>See also</h3>\n<ul>\n"sv;
    std::size_t m = text.lines.lines;
    for (const auto& see : e.seealso) {
      const Link l = plan_.resolve(see.target);
      out += "<li id=\""sv;
      out += line_prefix_;
      append_num(out, static_cast<std::int64_t>(m++));
      out += "\">"sv;
      if (l) {
        out += "<a href=\""sv;
        plan_.append_href(out, l, page);
        out += "\">"sv;
        append_html(out, see.title, plan_.page());
        out += "</a>"sv;
      } else {
        append_html(out, see.title, plan_.page());
      }
      out += "</li>\n"sv;
    }
    out += "</ul>\n</div>\n"sv;
  }
  out += "</section>\n"sv;
  page_.write(out);
}

// Up to the short entry line that leads to a long entry, and on to the targets of the lines
// before and after it, as a guide viewer steps through them.
void EntryPages::steps(std::int64_t offset, int page, std::string& out) {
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
  ShortContext* c = &ctx_;
  if (!line) {
    const guide::Leader* l = plan_.walk().leader_of(offset);
    if (l == nullptr) {
      return;
    }
    // A short entry elsewhere: the long entries it leads to mostly follow one another, so the
    // one read last is kept, its labels and links with it.
    ShortContext& foreign = foreign_;
    if (foreign.offset != l->short_offset) {
      foreign = {};
      const ReadResult r = g_.read_at(l->short_offset);
      if (!r.ok() || !r.section.is_short()) {
        return;
      }
      foreign.offset = l->short_offset;
      foreign.page = plan_.resolve(l->short_offset).page;
      foreign.lines = r.section.short_entry().lines;
    }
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
      append_words_html(w, lines[m].text, plan_.page());
      if (w.empty()) {
        w = "line " + num(static_cast<long>(m + 1));
      }
    }
    return w;
  };
  out += "<ul class=\"steps\">\n<li class=\"up\"><a href=\""sv;
  if (c->page != page) {
    out += plan_.page_url(c->page);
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
      c->links.push_back(plan_.resolve(l.target));
    }
  }
  for (std::size_t m = *line; m-- > 0;) {
    if (const Link l = c->links[m]) {
      out += "<li class=\"prev\"><a rel=\"prev\" href=\""sv;
      plan_.append_href(out, l, page);
      out += "\">\xE2\x80\xB9 "sv;
      out += label(m);
      out += "</a></li>\n"sv;
      break;
    }
  }
  for (std::size_t m = *line + 1; m < lines.size(); ++m) {
    if (const Link l = c->links[m]) {
      out += "<li class=\"next\"><a rel=\"next\" href=\""sv;
      plan_.append_href(out, l, page);
      out += "\">"sv;
      out += label(m);
      out += " \xE2\x80\xBA</a></li>\n"sv;
      break;
    }
  }
  out += "</ul>\n"sv;
}

}  // namespace brevix::html
