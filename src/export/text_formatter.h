// The plain text edition: the guide as UTF-8 text in reading order, without markup. The title
// and credits, the menus with their items, then each source file after a form feed: a line
// naming it, then its sections, each after an empty line, their lines as the guide has them
// (columns and box drawing kept), a long entry's see-also titles on a line of their own.
#pragma once

#include <string>
#include <vector>

#include "cli/out_file.h"
#include "export/format_out.h"
#include "export/reading.h"
#include "export/utf8_text.h"

namespace brevix::exporter {

class TextFormatter : public Formatter {
 public:
  TextFormatter(OutFile& file, const guide::CodePage& page);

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
  void line(std::string_view guide_text);
  void further_heading();

  FormatOut out_;
  TextEncoder text_;
  LineStyle style_;
  const std::vector<guide::Menu>* menus_ = nullptr;
  bool in_further_ = false;
  bool further_heading_written_ = false;
};

}  // namespace brevix::exporter
