// The JSON edition: the guide as one JSON document, in the shape that
// share/brevix/guide.schema.json describes (and brevix-export(1) explains). Written as it is
// read: each line of guide text is one line of the document.
#pragma once

#include "cli/out_file.h"
#include "export/format_out.h"
#include "export/reading.h"
#include "export/utf8_text.h"

namespace brevix::exporter {

class JsonFormatter : public Formatter {
 public:
  JsonFormatter(OutFile& file, const guide::CodePage& page);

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
  void string(std::string_view guide_text);
  void target(const Target& t);
  // Item k of an array of objects: a guide text under `key` and where it leads.
  void linked_item(std::size_t k, std::string_view key, std::string_view text, const Target& to);
  // Closes an array of the section's members (its items on lines of their own when `any`), then
  // `after`, and indents the next line.
  void array_end(bool any, std::string_view after);
  void section_begin(std::int32_t offset, std::string_view kind);
  void sections_end();
  void indent(std::string_view members);

  FormatOut out_;
  TextEncoder text_;
  bool in_file_ = false;   // a file's object is open
  long sections_ = 0;      // sections in the current list
  std::string indent_;     // of the current section list's members
  std::string line_open_;  // before each line of a long entry
  LineStyle style_;
};

}  // namespace brevix::exporter
