// A tiny guide builder: lays down a database field by field, the way the guide linker does, so
// that tests, the sample guide and the synthetic guides are built from the layout alone.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brevix::build {

using Bytes = std::vector<std::uint8_t>;

struct Item {
  std::string prompt;
  std::int32_t target;
};

struct Line {
  std::string text;  // raw short text of the line: characters and 0xFF n space runs
  std::int32_t target;
};

struct SeeAlso {
  std::string title;
  std::int32_t target;
};

struct ShortOptions {
  std::optional<int> size{};        // body size field instead of the true one
  std::optional<int> line_count{};  // number of line items (padded with target -1)
};

struct LongOptions {
  std::optional<int> size{};       // body size field instead of the true one
  std::optional<int> text_len{};   // text length field instead of the true one
  bool explicit_text_len = false;  // without see-also: write T = S instead of T = 0
  std::optional<int> count{};      // see-also count byte instead of the number of titles
  int count_high = 0;              // the count's second byte
};

// Where a field that the reader interprets was laid down, for tests that damage it.
struct Field {
  enum Kind { type, number, target } kind;
  std::int32_t offset;
  int width;  // bytes
  int value;  // as laid down (numbers and types)
};

class GuideBuilder {
 public:
  // The 378-byte plain header. `title` fills the 40-byte title field (zero padded, may hold
  // inner zero bytes); each credit line fills a 66-byte field.
  void header(const std::string& title = "", const std::vector<std::string>& credits = {},
              const std::string& lead = "NGUIDE\0\0");
  // A menu section; `count` replaces the item count field (items + 1).
  void menu(const std::string& title, const std::vector<Item>& items,
            std::optional<int> count = std::nullopt);
  // A short entry: one line item per line (unless options say otherwise) and the lines' texts,
  // each ended by a NUL.
  void short_entry(const std::vector<Line>& lines, const ShortOptions& opts = {});
  // A long entry: `text` is the raw long text (each line ended by a NUL); `seealso` adds the
  // see-also block (an empty vector gives a block of count 0).
  void long_entry(const std::string& text,
                  const std::optional<std::vector<SeeAlso>>& seealso = std::nullopt,
                  const LongOptions& opts = {});
  // Decoded bytes laid down as they are (coded like every byte behind the header).
  void raw(const std::string& decoded);

  // The offset at which the next byte goes.
  std::int32_t offset() const { return static_cast<std::int32_t>(plain_.size()); }
  // Names the current offset, so that targets can point at sections laid down later.
  void label(const std::string& name) { labels_[name] = offset(); }
  // The offset a label had in the previous round of build_guide (0 in the first round).
  std::int32_t at(const std::string& name) const;

  // The database as stored: the header plain, every byte behind it XOR 0x1A.
  Bytes bytes() const;
  // Every type byte, size and count field and target laid down so far.
  const std::vector<Field>& fields() const { return fields_; }

 private:
  friend Bytes build_guide(const std::function<void(GuideBuilder&)>& make,
                           std::vector<Field>& fields);
  void u8(int v) { plain_.push_back(static_cast<std::uint8_t>(v)); }
  void field(Field::Kind kind, int width, int value) {
    fields_.push_back({kind, offset(), width, value});
  }
  void u16(int v);
  void u32(std::int32_t v);
  void zeros(int n) { plain_.insert(plain_.end(), static_cast<std::size_t>(n), 0); }
  void str(const std::string& s) { plain_.insert(plain_.end(), s.begin(), s.end()); }

  std::vector<std::uint8_t> plain_;
  std::vector<Field> fields_;
  std::map<std::string, std::int32_t> labels_;
  std::map<std::string, std::int32_t> previous_;
};

// Runs `make` twice: the second round sees, through at(), the labels of the first, so that
// targets may point forward. Returns the stored bytes of the second round.
Bytes build_guide(const std::function<void(GuideBuilder&)>& make);
// The same, with the fields of the second round.
Bytes build_guide(const std::function<void(GuideBuilder&)>& make, std::vector<Field>& fields);

}  // namespace brevix::build
