/*
 * Builds guide database bytes for tests. GuideBuilder appends little-endian integers and strings
 * for a header and for menu, short-entry and long-entry sections, recording Field entries as it
 * goes. bytes() then XORs every byte after the header with kCodeKey. build_guide runs the caller's
 * recipe twice, feeding the first pass's labels_ into the second pass's previous_, so at() can
 * resolve names that are only defined later in the recipe.
 */
#include "guide_builder.h"

#include "input/layout.h"

namespace brevix::build {

// Writes the low byte first, so 0x1234 becomes 0x34 then 0x12.
void GuideBuilder::u16(int v) {
  u8(v & 0xFF);
  u8((v >> 8) & 0xFF);
}

void GuideBuilder::u32(std::int32_t v) {
  // Converting to unsigned first keeps the shifts well defined for negative values; -1 is written
  // as four 0xFF bytes.
  const auto u = static_cast<std::uint32_t>(v);
  for (int k = 0; k < 4; ++k) {
    u8(static_cast<int>((u >> (8 * k)) & 0xFF));
  }
}

std::int32_t GuideBuilder::at(const std::string& name) const {
  auto it = previous_.find(name);
  // An unknown name gives 0, which is what every lookup returns during the first pass of
  // build_guide.
  return it == previous_.end() ? 0 : it->second;
}

void GuideBuilder::header(const std::string& title, const std::vector<std::string>& credits,
                          const std::string& lead) {
  // Cuts or zero-pads each string to exactly width bytes, so the header's length never depends on
  // the strings passed in.
  auto field = [&](const std::string& s, int width) {
    std::string f = s.substr(0, static_cast<std::size_t>(width));
    f.resize(static_cast<std::size_t>(width), '\0');
    str(f);
  };
  field(lead, kHeaderLeadBytes);
  field(title, kTitleBytes);
  for (int k = 0; k < kCreditLines; ++k) {
    field(k < static_cast<int>(credits.size()) ? credits[static_cast<std::size_t>(k)] : "",
          kCreditLineBytes);
  }
}

void GuideBuilder::menu(const std::string& title, const std::vector<Item>& items,
                        std::optional<int> count) {
  // By default the count is the number of items plus one for the title. An explicit count can
  // disagree with the items given: two items with count 5 still write two targets, followed by 40
  // zero bytes.
  const int n = count.value_or(static_cast<int>(items.size()) + 1);
  field(Field::type, 1, kMenu);
  u8(kMenu);
  u8(0);
  zeros(2);
  field(Field::number, 2, n);
  u16(n);     // +4 item count: the title plus the items
  zeros(20);  // +6
  for (const Item& item : items) {
    field(Field::target, 4, 0);
    u32(item.target);  // +26 one target per item
  }
  zeros(8 * n);
  str(title);
  u8(0);
  for (const Item& item : items) {
    str(item.prompt);
    u8(0);
  }
  u8(0);  // trailing byte
}

void GuideBuilder::short_entry(const std::vector<Line>& lines, const ShortOptions& opts) {
  const int line_count = opts.line_count.value_or(static_cast<int>(lines.size()));
  std::string text;
  for (const Line& line : lines) {
    text += line.text;
    text += '\0';
  }
  // The default body size is kLineItemBytes per counted line plus the NUL-terminated texts; lines
  // "ab" and "c" give 2*kLineItemBytes+5.
  const int size = opts.size.value_or(kLineItemBytes * line_count + static_cast<int>(text.size()));
  field(Field::type, 1, kShortEntry);
  u8(kShortEntry);
  u8(0);
  field(Field::number, 2, size);
  u16(size);  // +2 body size
  field(Field::number, 2, line_count);
  u16(line_count);  // +4 line count
  zeros(20);        // +6
  for (int j = 0; j < line_count; ++j) {
    zeros(2);
    field(Field::target, 4, 0);
    // When line_count exceeds the lines given, each extra line gets target -1.
    u32(j < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(j)].target : -1);
  }
  str(text);
}

void GuideBuilder::long_entry(const std::string& text,
                              const std::optional<std::vector<SeeAlso>>& seealso,
                              const LongOptions& opts) {
  std::string block;
  int true_size = static_cast<int>(text.size());
  if (seealso) {
    std::string titles;
    for (const SeeAlso& s : *seealso) {
      titles += s.title;
      titles += '\0';
    }
    const int count = static_cast<int>(seealso->size());
    // An empty list adds 3 bytes; titles "A" and "BC" add 2+8+5+1 = 16.
    true_size += count == 0 ? 3 : 2 + 4 * count + static_cast<int>(titles.size()) + 1;
  }
  const int size = opts.size.value_or(true_size);
  int text_len = static_cast<int>(text.size());
  if (!seealso && !opts.explicit_text_len) {
    text_len = 0;  // the text fills the body
  }
  text_len = opts.text_len.value_or(text_len);
  field(Field::type, 1, kLongEntry);
  u8(kLongEntry);
  u8(0);
  field(Field::number, 2, size);
  u16(size);  // +2 body size
  zeros(2);   // +4
  field(Field::number, 2, text_len);
  u16(text_len);  // +6 text length
  zeros(18);      // +8
  str(text);      // +26
  if (seealso) {
    const int count = opts.count.value_or(static_cast<int>(seealso->size()));
    field(Field::number, 1, count);
    u8(count);
    u8(opts.count_high);
    for (const SeeAlso& s : *seealso) {
      field(Field::target, 4, 0);
      u32(s.target);
    }
    for (const SeeAlso& s : *seealso) {
      str(s.title);
      u8(0);
    }
    u8(0);  // trailing byte
  }
}

void GuideBuilder::raw(const std::string& decoded) {
  str(decoded);
}

Bytes GuideBuilder::bytes() const {
  Bytes out = plain_;
  for (std::size_t k = kHeaderBytes; k < out.size(); ++k) {
    // The header is left uncoded.
    out[k] ^= kCodeKey;
  }
  return out;
}

Bytes build_guide(const std::function<void(GuideBuilder&)>& make) {
  std::vector<Field> fields;
  return build_guide(make, fields);
}

Bytes build_guide(const std::function<void(GuideBuilder&)>& make, std::vector<Field>& fields) {
  GuideBuilder first;
  make(first);
  GuideBuilder second;
  second.previous_ = first.labels_;
  make(second);
  // Hands back the second pass's fields, whose targets reflect the resolved labels.
  fields = second.fields_;
  return second.bytes();
}

}  // namespace brevix::build
