/*
 * Writes the plain text edition as the reading layer calls it: front once, then file for each file
 * of the table with its entries, then further, then end. Guide text goes through one TextEncoder
 * built on the guide's code page with no escapes, so every byte becomes its glyph. long_style
 * hands the reader a style that writes through that same encoder, so a long entry arrives already
 * encoded. Output collects in FormatOut; spill() is called after each menu, file heading, entry
 * and damage line, and finish() once at the end.
 */
#include "export/text_formatter.h"

namespace brevix::exporter {

namespace {

using namespace std::string_view_literals;

// Empty text is blank too, since find_first_not_of finds nothing in it; only spaces count, not
// other whitespace.
bool blank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

// No escapes, because plain text needs none. The long entry style writes through this encoder and
// closes each line with a newline.
TextFormatter::TextFormatter(OutFile& file, const guide::CodePage& page)
    : out_(file), text_(page, {}) {
  style_.encoder = &text_;
  style_.close = "\n";
}

void TextFormatter::line(std::string_view guide_text) {
  text_.append(out_.text(), guide_text);
  out_ << '\n';
}

void TextFormatter::front(const Front& f) {
  // Kept so that file() can look up the prompt of the item that opens a file, so the menus must
  // outlive the last file() call.
  menus_ = f.menus;
  // A blank title becomes "Untitled guide"; blank credits are skipped, leaving no empty lines for
  // them.
  line(blank(*f.title) ? "Untitled guide"sv : std::string_view(*f.title));
  for (const auto& credit : *f.credits) {
    if (!blank(credit)) {
      line(credit);
    }
  }
  for (std::size_t m = 0; m < f.menus->size(); ++m) {
    const auto& menu = (*f.menus)[m];
    out_ << '\n';
    // An untitled menu is named by its position counting from 1: the third menu is written "Menu
    // 3".
    if (blank(menu.title)) {
      out_ << "Menu "sv;
      out_.number(static_cast<std::int64_t>(m + 1));
      out_ << '\n';
    } else {
      line(menu.title);
    }
    for (const auto& item : menu.items) {
      out_ << "  "sv;
      line(item.prompt);
    }
    out_.spill();
  }
}

void TextFormatter::file(const SourceFile& f) {
  // A hidden file writes nothing, not even its form feed, yet its sections still follow under the
  // previous heading.
  if (!f.shown) {
    return;
  }
  out_ << "\f\n"sv << f.name;
  if (f.item) {
    // item holds menu and item indices into the menus kept by front(); a blank prompt leaves the
    // name alone on its line.
    const auto& prompt = (*menus_)[f.item->first].items[f.item->second].prompt;
    if (!blank(prompt)) {
      out_ << ": "sv;
      text_.append(out_.text(), prompt);
    }
  } else if (!f.original) {
    out_ << ": additional file"sv;
  }
  out_ << '\n';
  out_.spill();
}

void TextFormatter::short_entry(std::int32_t, const guide::ShortEntry& e, std::span<const Target>) {
  // further() writes nothing, so the heading appears only when some section of no file actually
  // follows.
  further_heading();
  out_ << '\n';
  for (const auto& l : e.lines) {
    line(l.text);
  }
  out_.spill();
}

void TextFormatter::long_entry(std::int32_t, const LongLines& text, const guide::LongEntry& e,
                               std::span<const Target>) {
  further_heading();
  // Already encoded and ended line by line by the style, so it is copied as it is.
  out_ << '\n' << text.written();
  if (!e.seealso.empty()) {
    out_ << "See also: "sv;
    for (std::size_t k = 0; k < e.seealso.size(); ++k) {
      if (k > 0) {
        out_ << ", "sv;
      }
      text_.append(out_.text(), e.seealso[k].title);
    }
    out_ << '\n';
  }
  out_.spill();
}

void TextFormatter::further() {
  in_further_ = true;
}

void TextFormatter::further_heading() {
  if (in_further_ && !further_heading_written_) {
    out_ << "\f\nSections of no source file\n"sv;
    further_heading_written_ = true;
  }
}

void TextFormatter::end(std::span<const Damage> damage) {
  if (!damage.empty()) {
    // One damaged part reads "1 part", three read "3 parts".
    out_ << "\f\nDamage: "sv;
    out_.number(static_cast<std::int64_t>(damage.size()));
    out_ << (damage.size() == 1 ? " part"sv : " parts"sv);
    out_ << " of the database could not be read; the rest of the guide is shown.\n"sv;
    for (const Damage& d : damage) {
      out_ << "byte "sv;
      out_.number(d.offset);
      out_ << ": "sv << d.why << '\n';
      out_.spill();
    }
  }
  // Called whether or not there was damage.
  out_.finish();
}

}  // namespace brevix::exporter
