// The Markdown edition (CommonMark): the title as a heading and the credits, each menu as a
// list of links to the files' headings, each source file a heading, each short entry's lines a
// list of links to their entries, each long entry a heading (its leading line) with its text in
// a fenced code block, so that columns and box drawing stay, and its see-also titles as links.
// Every heading that a link leads to carries the anchor it is linked by (<a id="s412"></a>,
// <a id="f0"></a>), so that every link resolves in the document itself.
#pragma once

#include <string>
#include <vector>

#include "cli/out_file.h"
#include "export/format_out.h"
#include "export/reading.h"
#include "export/utf8_text.h"

namespace brevix::exporter {

class MarkdownFormatter : public Formatter {
 public:
  MarkdownFormatter(OutFile& file, const guide::CodePage& page);

  void front(const Front& f) override;
  void file(const SourceFile& f) override;
  void short_entry(std::int32_t offset, const guide::ShortEntry& e,
                   std::span<const Target> lines) override;
  const LineStyle& long_style() const override { return style_; }
  void long_entry(std::int32_t offset, const LongLines& text, const guide::LongEntry& block,
                  std::span<const Target> seealso) override;
  void further() override;
  void end(std::span<const Damage> damage) override;

 private:
  // Guide text inside a paragraph, a heading or a link's text: every character that could
  // start markup escaped.
  void inline_text(std::string_view guide_text);
  void block_start(std::string_view words);
  // A link to where a target leads (to its file's heading when it opens the file and to_file
  // says so, else to its section's), the words as its text; the words alone, where a block may
  // begin, when it leads to no section.
  void link(std::string_view words, const Target& t, bool to_file);
  void section_heading(std::int32_t offset, std::string_view escaped_text);
  void further_heading();

  FormatOut out_;
  TextEncoder inline_;
  TextEncoder code_;
  LineStyle style_;
  const std::vector<guide::Menu>* menus_ = nullptr;
  bool file_open_ = false;    // a shown file begun, whose heading waits for its first section
  std::string file_heading_;  // the current file's heading text, escaped
  std::string file_anchor_;   // the current file's anchor
  std::string current_file_;  // the heading text of the file whose sections are written
  bool in_further_ = false;   // the sections of no source file are written
  bool further_heading_written_ = false;
  std::string words_;  // a short entry line's words, its storage kept from line to line
};

}  // namespace brevix::exporter
