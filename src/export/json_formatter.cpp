/*
 * Writes a whole guide as one JSON object through FormatOut. front writes the database, code page,
 * title, credits and menus, then opens the "files" array. file opens each source file's object and
 * closes the previous one; short_entry and long_entry add section objects to the current list.
 * further closes the files and opens "further_sections", and end closes that list, writes the
 * damage array and hands on all text. in_file_, sections_ and indent_ carry the nesting between
 * these calls, so the brackets balance when the calls come in that order.
 */
#include "export/json_formatter.h"

namespace brevix::exporter {

namespace {

using namespace std::string_view_literals;

// Bytes of a UTF-8 sequence that begins with b, or 0 when b begins none.
int utf8_length(unsigned char b) {
  // Bytes 0x80 to 0xBF only continue a sequence, and 0xC0, 0xC1 and 0xF5 upward would only begin
  // overlong or too large forms, so all of these give 0.
  return b < 0x80                 ? 1
         : b >= 0xC2 && b <= 0xDF ? 2
         : b >= 0xE0 && b <= 0xEF ? 3
         : b >= 0xF0 && b <= 0xF4 ? 4
                                  : 0;
}

// A string that is not guide text (a file name as given) as a JSON string: its UTF-8 kept, a
// byte that is no part of UTF-8 as U+FFFD, quotes, backslashes and control characters escaped.
void json_utf8(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t k = 0; k < s.size();) {
    const auto b = static_cast<unsigned char>(s[k]);
    const int n = utf8_length(b);
    // A sequence counts only when it fits in s and every follower has the form 10xxxxxx.
    bool whole = n > 0 && k + static_cast<std::size_t>(n) <= s.size();
    for (int j = 1; whole && j < n; ++j) {
      whole = (static_cast<unsigned char>(s[k + static_cast<std::size_t>(j)]) & 0xC0) == 0x80;
    }
    if (whole && n > 2) {
      // No overlong form, no surrogate, nothing beyond U+10FFFF.
      const auto second = static_cast<unsigned char>(s[k + 1]);
      // ED A0 80 would be U+D800, a surrogate, and E0 80 80 an overlong zero; both fail here.
      whole = !(b == 0xE0 && second < 0xA0) && !(b == 0xED && second > 0x9F) &&
              !(b == 0xF0 && second < 0x90) && !(b == 0xF4 && second > 0x8F);
    }
    // One U+FFFD is written per bad byte, and the next byte is tried afresh: "a\xFFb" becomes a,
    // U+FFFD, b.
    if (!whole) {
      out += "\xEF\xBF\xBD";
      ++k;
    } else if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
      ++k;
    } else if (b < 0x20 || b == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      ++k;
    } else {
      out.append(s.substr(k, static_cast<std::size_t>(n)));
      k += static_cast<std::size_t>(n);
    }
  }
  out += '"';
}

}  // namespace

// Guide text needs no escape but the quote and the backslash: every other byte is a glyph, and
// no glyph is a control character.
JsonFormatter::JsonFormatter(OutFile& file, const guide::CodePage& page)
    : out_(file), text_(page, {{'"', "\\\""}, {'\\', "\\\\"}}) {
  // style_ sets how a long entry's lines are laid out: a newline before the first, a comma and
  // newline between, a closing quote; the text goes through text_, and indent sets the opening.
  style_.encoder = &text_;
  style_.first = "\n";
  style_.between = ",\n";
  style_.close = "\"";
}

// The indentation of a section list's members, and with it of a long entry's lines.
void JsonFormatter::indent(std::string_view members) {
  // With an indent of 8 spaces, members sit at 8 spaces and each line opens at 12 spaces with a
  // quote.
  indent_ = members;
  line_open_ = indent_ + "    \"";
  style_.open = line_open_;
}

// Writes straight into FormatOut's text, escaping through text_.
void JsonFormatter::string(std::string_view guide_text) {
  std::string& t = out_.text();
  t += '"';
  text_.append(t, guide_text);
  t += '"';
}

void JsonFormatter::target(const Target& t) {
  // A missing target is null. A target that leads somewhere also gets its file (null when
  // negative) and a section equal to its offset.
  if (!t.has()) {
    out_ << "null"sv;
    return;
  }
  out_ << "{\"offset\": "sv;
  out_.number(t.offset);
  if (t.leads) {
    out_ << ", \"file\": "sv;
    if (t.file >= 0) {
      out_.number(t.file);
    } else {
      out_ << "null"sv;
    }
    out_ << ", \"section\": "sv;
    out_.number(t.offset);
  }
  out_ << '}';
}

void JsonFormatter::front(const Front& f) {
  out_ << "{\n  \"brevix_guide\": 1,\n  \"database\": "sv;
  json_utf8(out_.text(), f.db_name);
  out_ << ",\n  \"code_page\": "sv;
  out_.number(f.code_page->number());
  out_ << ",\n  \"title\": "sv;
  string(*f.title);
  out_ << ",\n  \"credits\": [\n"sv;
  for (std::size_t k = 0; k < f.credits->size(); ++k) {
    out_ << "    "sv;
    string((*f.credits)[k]);
    out_ << (k + 1 < f.credits->size() ? ",\n"sv : "\n"sv);
  }
  out_ << "  ],\n  \"menus\": ["sv;
  const auto& menus = *f.menus;
  for (std::size_t m = 0; m < menus.size(); ++m) {
    out_ << (m == 0 ? "\n    {\n      \"title\": "sv : ",\n    {\n      \"title\": "sv);
    string(menus[m].title);
    out_ << ",\n      \"items\": ["sv;
    for (std::size_t k = 0; k < menus[m].items.size(); ++k) {
      out_ << (k == 0 ? "\n        {\"prompt\": "sv : ",\n        {\"prompt\": "sv);
      string(menus[m].items[k].prompt);
      out_ << ", \"target\": "sv;
      // f.items runs parallel to menus: item k of menu m has its target at items[m][k].
      target(f.items[m][k]);
      out_ << '}';
    }
    out_ << (menus[m].items.empty() ? "]\n    }"sv : "\n      ]\n    }"sv);
    out_.spill();
  }
  // An empty menu list closes its bracket at once; either way the "files" array is left open for
  // file.
  out_ << (menus.empty() ? "],\n  \"files\": ["sv : "\n  ],\n  \"files\": ["sv);
}

void JsonFormatter::file(const SourceFile& f) {
  // Before the next file, the previous file's section list and object are closed.
  if (in_file_) {
    sections_end();
    out_ << "\n    },"sv;
  }
  in_file_ = true;
  out_ << "\n    {\n      \"number\": "sv;
  out_.number(f.number);
  out_ << ",\n      \"name\": "sv;
  json_utf8(out_.text(), f.name);
  out_ << (f.original ? ",\n      \"kind\": \"original\",\n      \"start\": "sv
                      : ",\n      \"kind\": \"additional\",\n      \"start\": "sv);
  out_.number(f.start);
  out_ << ",\n      \"sections\": ["sv;
  // The count is reset so that this file's first section gets no leading comma.
  sections_ = 0;
  indent("        ");
  out_.spill();
}

void JsonFormatter::sections_end() {
  // An empty list closes as []. Otherwise the bracket goes on its own line two spaces left of the
  // members, so an indent of 8 puts it at column 6.
  if (sections_ > 0) {
    out_ << '\n';
    out_ << std::string_view(indent_).substr(2);
  }
  out_ << ']';
}

void JsonFormatter::section_begin(std::int32_t offset, std::string_view kind) {
  // The post-increment spares only the first section a comma. indent_ is written last so the
  // caller's next key lines up.
  out_ << (sections_++ == 0 ? "\n"sv : ",\n"sv);
  out_ << indent_;
  out_ << "{\n"sv;
  out_ << indent_;
  out_ << "  \"offset\": "sv;
  out_.number(offset);
  out_ << ",\n"sv;
  out_ << indent_;
  out_ << "  \"kind\": \""sv;
  out_ << kind;
  out_ << "\",\n"sv;
  out_ << indent_;
}

void JsonFormatter::linked_item(std::size_t k, std::string_view key, std::string_view text,
                                const Target& to) {
  out_ << (k == 0 ? "\n"sv : ",\n"sv);
  out_ << indent_;
  out_ << "    {\""sv;
  out_ << key;
  out_ << "\": "sv;
  string(text);
  out_ << ", \"target\": "sv;
  target(to);
  out_ << '}';
}

// After the bracket and `after`, indent_ is written so that the next key or closing brace lines
// up.
void JsonFormatter::array_end(bool any, std::string_view after) {
  if (any) {
    out_ << '\n';
    out_ << indent_;
    out_ << "  "sv;
  }
  out_ << ']';
  out_ << after;
  out_ << indent_;
}

void JsonFormatter::short_entry(std::int32_t offset, const guide::ShortEntry& e,
                                std::span<const Target> lines) {
  section_begin(offset, "short");
  out_ << "  \"lines\": ["sv;
  for (std::size_t k = 0; k < e.lines.size(); ++k) {
    linked_item(k, "text", e.lines[k].text, lines[k]);
  }
  array_end(!e.lines.empty(), "\n"sv);
  out_ << '}';
  out_.spill();
}

void JsonFormatter::long_entry(std::int32_t offset, const LongLines& text,
                               const guide::LongEntry& e, std::span<const Target> seealso) {
  section_begin(offset, "long");
  out_ << "  \"lines\": ["sv;
  // The lines come already formatted from LongLines; only the brackets are added here.
  out_ << text.written();
  array_end(text.lines() > 0, ",\n"sv);
  out_ << "  \"see_also\": ["sv;
  for (std::size_t k = 0; k < e.seealso.size(); ++k) {
    linked_item(k, "title", e.seealso[k].title, seealso[k]);
  }
  array_end(!e.seealso.empty(), "\n"sv);
  out_ << '}';
  out_.spill();
}

void JsonFormatter::further() {
  // With no file at all, the files array is still just "[", so a bare ] closes it.
  if (in_file_) {
    sections_end();
    out_ << "\n    }\n  ],\n  \"further_sections\": ["sv;
  } else {
    out_ << "],\n  \"further_sections\": ["sv;
  }
  in_file_ = false;
  sections_ = 0;
  indent("    ");
}

// sections_end closes the further_sections list that further opened; finish hands on whatever text
// is left.
void JsonFormatter::end(std::span<const Damage> damage) {
  sections_end();
  out_ << ",\n  \"damage\": ["sv;
  for (std::size_t k = 0; k < damage.size(); ++k) {
    out_ << (k == 0 ? "\n    {\"offset\": "sv : ",\n    {\"offset\": "sv);
    out_.number(damage[k].offset);
    out_ << ", \"why\": "sv;
    json_utf8(out_.text(), damage[k].why);
    out_ << '}';
    out_.spill();
  }
  out_ << (damage.empty() ? "]\n}\n"sv : "\n  ]\n}\n"sv);
  out_.finish();
}

}  // namespace brevix::exporter
