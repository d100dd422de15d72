#include "export/markdown_formatter.h"

#include <algorithm>

namespace brevix::exporter {

namespace {

using namespace std::string_view_literals;

// The words of a line: runs of spaces as one, none at the ends.
void squeeze_into(std::string& out, std::string_view text) {
  out.clear();
  for (std::size_t at = text.find_first_not_of(' '); at != std::string_view::npos;) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (!out.empty()) {
      out += ' ';
    }
    out.append(text.substr(at, end - at));
    at = text.find_first_not_of(' ', end);
  }
}

std::string squeeze(std::string_view text) {
  std::string out;
  squeeze_into(out, text);
  return out;
}

// The longest run of backticks in a text: a code block's fence must be longer.
std::size_t longest_backticks(std::string_view text) {
  std::size_t longest = 0;
  for (std::size_t at = text.find('`'); at != std::string_view::npos; at = text.find('`', at)) {
    const std::size_t end = std::min(text.find_first_not_of('`', at), text.size());
    longest = std::max(longest, end - at);
    at = end;
  }
  return longest;
}

}  // namespace

// In inline text every character that can open markup is escaped: emphasis, code, links and
// images, raw HTML and entities, headings' closing hashes, and the pipes and tildes of common
// extensions. What may begin a block is escaped where a line begins (block_start).
MarkdownFormatter::MarkdownFormatter(OutFile& file, const guide::CodePage& page)
    : out_(file),
      inline_(page, {{'\\', "\\\\"},
                     {'`', "\\`"},
                     {'*', "\\*"},
                     {'_', "\\_"},
                     {'[', "\\["},
                     {']', "\\]"},
                     {'<', "\\<"},
                     {'>', "\\>"},
                     {'&', "\\&"},
                     {'!', "\\!"},
                     {'#', "\\#"},
                     {'|', "\\|"},
                     {'~', "\\~"}}),
      code_(page, {}) {
  style_.encoder = &code_;
  style_.close = "\n";
}

void MarkdownFormatter::inline_text(std::string_view guide_text) {
  inline_.append(out_.text(), guide_text);
}

// Words that begin a block (a paragraph's line, a list item's text): a list marker, a setext
// underline or an ordered list's number would be taken as markup there, so its character is
// escaped.
void MarkdownFormatter::block_start(std::string_view words) {
  if (!words.empty() && (words[0] == '-' || words[0] == '+' || words[0] == '=')) {
    out_ << '\\';
  } else {
    const std::size_t digits = words.find_first_not_of("0123456789");
    if (digits > 0 && digits != std::string_view::npos && digits <= 9 &&
        (words[digits] == '.' || words[digits] == ')')) {
      inline_text(words.substr(0, digits));
      out_ << '\\';
      words.remove_prefix(digits);
    }
  }
  inline_text(words);
}

void MarkdownFormatter::link(std::string_view words, const Target& t, bool to_file) {
  if (!t.leads) {
    block_start(words);
    return;
  }
  out_ << '[';
  inline_text(words);
  out_ << "](#"sv;
  if (to_file && t.starts_file) {
    out_ << 'f';
    out_.number(t.file);
  } else {
    out_ << 's';
    out_.number(t.offset);
  }
  out_ << ')';
}

void MarkdownFormatter::front(const Front& f) {
  menus_ = f.menus;
  const std::string title = squeeze(*f.title);
  out_ << "# "sv;
  inline_text(title.empty() ? "Untitled guide"sv : std::string_view(title));
  out_ << '\n';
  // The credits as one paragraph, a line each.
  std::vector<std::string> credits;
  for (const auto& line : *f.credits) {
    if (std::string w = squeeze(line); !w.empty()) {
      credits.push_back(std::move(w));
    }
  }
  for (std::size_t k = 0; k < credits.size(); ++k) {
    out_ << (k == 0 ? "\n"sv : "\\\n"sv);
    block_start(credits[k]);
  }
  if (!credits.empty()) {
    out_ << '\n';
  }
  for (std::size_t m = 0; m < f.menus->size(); ++m) {
    const auto& menu = (*f.menus)[m];
    out_ << "\n## "sv;
    if (const std::string t = squeeze(menu.title); !t.empty()) {
      inline_text(t);
    } else {
      out_ << "Menu "sv;
      out_.number(static_cast<std::int64_t>(m + 1));
    }
    out_ << '\n';
    if (!menu.items.empty()) {
      out_ << '\n';
    }
    for (std::size_t k = 0; k < menu.items.size(); ++k) {
      std::string prompt = squeeze(menu.items[k].prompt);
      if (prompt.empty()) {
        prompt = "(untitled)";
      }
      out_ << "- "sv;
      link(prompt, f.items[m][k], true);
      if (!f.items[m][k].leads) {
        out_ << " (leads to no readable section)"sv;
      }
      out_ << '\n';
    }
    out_.spill();
  }
}

void MarkdownFormatter::file(const SourceFile& f) {
  if (file_open_) {
    // The last file held no section: its heading alone.
    out_ << "\n## "sv << file_anchor_ << file_heading_ << '\n';
    file_open_ = false;
  }
  if (!f.shown) {
    return;
  }
  file_open_ = true;
  file_anchor_ = "<a id=\"f" + std::to_string(f.number) + "\"></a>";
  file_heading_.clear();
  std::swap(file_heading_, out_.text());
  inline_text(f.name);
  if (f.item) {
    const std::string prompt = squeeze((*menus_)[f.item->first].items[f.item->second].prompt);
    if (!prompt.empty()) {
      out_ << ": "sv;
      inline_text(prompt);
    }
  } else if (!f.original) {
    out_ << ": additional file"sv;
  }
  std::swap(file_heading_, out_.text());
  current_file_ = file_heading_;
}

void MarkdownFormatter::section_heading(std::int32_t offset, std::string_view escaped_text) {
  out_ << "\n### <a id=\"s"sv;
  out_.number(offset);
  out_ << "\"></a>"sv << escaped_text << '\n';
}

void MarkdownFormatter::short_entry(std::int32_t offset, const guide::ShortEntry& e,
                                    std::span<const Target> lines) {
  if (file_open_) {
    // The file's first section: its anchor goes into the file's heading.
    out_ << "\n## "sv << file_anchor_ << "<a id=\"s"sv;
    out_.number(offset);
    out_ << "\"></a>"sv << file_heading_ << '\n';
    file_open_ = false;
  } else {
    further_heading();
    std::string heading = in_further_ ? "Short entry at byte " + std::to_string(offset)
                                      : current_file_ + ", continued";
    section_heading(offset, heading);
  }
  bool list = false;
  for (std::size_t k = 0; k < e.lines.size(); ++k) {
    std::string& words = words_;
    squeeze_into(words, e.lines[k].text);
    if (words.empty()) {
      if (!lines[k].leads) {
        continue;  // a line of spaces, leading nowhere: nothing to show
      }
      words = "(line " + std::to_string(k + 1) + ")";
    }
    out_ << (list ? "- "sv : "\n- "sv);
    list = true;
    link(words, lines[k], false);
    out_ << '\n';
  }
  out_.spill();
}

void MarkdownFormatter::long_entry(std::int32_t offset, const LongLines& text,
                                   const guide::LongEntry& e, std::span<const Target> seealso) {
  if (file_open_) {
    out_ << "\n## "sv << file_anchor_ << file_heading_ << '\n';
    file_open_ = false;
  }
  further_heading();
  // The heading: the words of the first line with more than spaces.
  std::string heading;
  if (const std::string w = squeeze(text.leading_line()); !w.empty()) {
    std::swap(heading, out_.text());
    inline_text(w);
    std::swap(heading, out_.text());
  }
  section_heading(offset, heading.empty() ? "(no text)"sv : std::string_view(heading));
  const std::string fence(std::max<std::size_t>(3, longest_backticks(text.written()) + 1), '`');
  out_ << '\n' << fence << '\n' << text.written() << fence << '\n';
  if (!e.seealso.empty()) {
    out_ << "\nSee also: "sv;
    for (std::size_t k = 0; k < e.seealso.size(); ++k) {
      if (k > 0) {
        out_ << ", "sv;
      }
      std::string title = squeeze(e.seealso[k].title);
      if (title.empty()) {
        title = "(untitled)";
      }
      if (seealso[k].leads) {
        link(title, seealso[k], false);
      } else {
        inline_text(title);
      }
    }
    out_ << '\n';
  }
  out_.spill();
}

void MarkdownFormatter::further() {
  if (file_open_) {
    out_ << "\n## "sv << file_anchor_ << file_heading_ << '\n';
    file_open_ = false;
  }
  in_further_ = true;
}

// The heading over the sections of no source file, before the first of them.
void MarkdownFormatter::further_heading() {
  if (in_further_ && !further_heading_written_) {
    out_ << "\n## Sections of no source file\n"sv;
    further_heading_written_ = true;
  }
}

void MarkdownFormatter::end(std::span<const Damage> damage) {
  if (!damage.empty()) {
    out_ << "\n## Damage\n\n"sv;
    out_.number(static_cast<std::int64_t>(damage.size()));
    out_ << (damage.size() == 1 ? " part"sv : " parts"sv);
    out_ << " of the database could not be read; the rest of the guide is shown.\n\n"sv;
    for (const Damage& d : damage) {
      out_ << "- byte "sv;
      out_.number(d.offset);
      out_ << ": "sv;
      inline_text(d.why);
      out_ << '\n';
      out_.spill();
    }
  }
  out_.finish();
}

}  // namespace brevix::exporter
