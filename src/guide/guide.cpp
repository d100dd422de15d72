#include "guide/guide.h"

#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "input/sections.h"

namespace brevix::guide {

namespace {

// The header's title and credit lines, and the menus with their titles, prompts and targets.
struct FrontSink : SectionSink {
  Text* title;
  std::array<Text, 5>* credits;
  std::vector<Menu>* menus;
  int credit_line = 0;

  void title_byte(int c) {
    if (c != 0) {
      title->push_back(static_cast<char>(c));
    }
  }
  void credit_byte(int c) {
    if (c != 0 && credit_line < 5) {
      (*credits)[static_cast<std::size_t>(credit_line)].push_back(static_cast<char>(c));
    }
  }
  void credit_line_end() { ++credit_line; }
  void item_target(std::int32_t t) { menus->back().items.push_back({{}, t}); }
  void menu_title_byte(int c) { menus->back().title.push_back(static_cast<char>(c)); }
  void prompt_begin() { ++prompts; }
  void prompt_byte(int c) {
    auto& items = menus->back().items;
    if (prompts <= items.size()) {
      items[prompts - 1].prompt.push_back(static_cast<char>(c));
    }
  }
  std::size_t prompts = 0;  // prompts begun in the current menu
};

}  // namespace

// Decodes stored bytes [p, q) into out, sixteen at a time where it can.
void detail::decode(char* out, const std::uint8_t* p, const std::uint8_t* q) {
  const std::size_t n = static_cast<std::size_t>(q - p);
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128i key = _mm_set1_epi8(static_cast<char>(kCodeKey));
  for (; k + 16 <= n; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_xor_si128(v, key));
  }
#endif
  for (; k < n; ++k) {
    out[k] = static_cast<char>(p[k] ^ kCodeKey);
  }
}

// Appends stored bytes [p, q), decoded.
void detail::append_decoded(Text& t, const std::uint8_t* p, const std::uint8_t* q) {
  const std::size_t at = t.size();
  t.resize(at + static_cast<std::size_t>(q - p));
  decode(t.data() + at, p, q);
}

namespace {

using detail::append_decoded;

// Where a section ends and where its short entry lines lead, without its texts.
struct SkimSink : SectionSink {
  static constexpr bool kSkipsLongText = true;
  long lines = 0;
  std::vector<std::int32_t>* seealso = nullptr;
  void short_line(long) { ++lines; }
  void seealso_target(std::int32_t t) { seealso->push_back(t); }
};

// A short entry's lines as the conversion's source pass takes them.
struct ShortSink : SectionSink {
  ShortEntry* entry;
  std::size_t used = 0;  // lines of the entry so far; the ones behind are kept for reuse
  Text* text = nullptr;
  void short_line(long) {
    if (used == entry->lines.size()) {
      entry->lines.emplace_back();
    } else {
      entry->lines[used].text.clear();
      entry->lines[used].target.reset();
    }
    text = &entry->lines[used++].text;
  }
  void short_byte(int c) { text->push_back(static_cast<char>(c)); }
  void short_chars(std::span<const std::uint8_t> coded) {
    append_decoded(*text, coded.data(), coded.data() + coded.size());
  }
  void short_run(int n) { text->append(static_cast<std::size_t>(n), ' '); }
};

// A long entry's lines and see-also block.
struct LongSink : detail::SeeAlsoCollector {
  bool line_open = false;  // text since the last line end
  std::size_t used = 0;    // lines of the entry so far; the ones behind are kept for reuse

  Text& line() {
    if (!line_open) {
      if (used == entry->lines.size()) {
        entry->lines.emplace_back();
      } else {
        entry->lines[used].clear();
      }
      ++used;
      line_open = true;
    }
    return entry->lines[used - 1];
  }
  void long_byte(int c) { line().push_back(static_cast<char>(c)); }
  const std::uint8_t* long_plain(const std::uint8_t* p, const std::uint8_t* last) {
    const std::uint8_t* q = p + plain_prefix(p, static_cast<std::size_t>(last - p));
    if (q != p) {
      append_decoded(line(), p, q);
    }
    return q;
  }
  void long_run(int n) { line().append(static_cast<std::size_t>(n), ' '); }
  void long_line_end() {
    line();
    line_open = false;
  }
};

}  // namespace

const char* describe(Fault fault) {
  switch (fault) {
    case Fault::none:
      return "readable";
    case Fault::outside:
      return "lies outside the entry sections of the database";
    case Fault::menu:
      return "holds a menu, not an entry";
    case Fault::not_a_section:
      return "holds no section (unknown section type)";
    case Fault::cut_off:
      return "the section runs past the end of the database";
    case Fault::read_error:
      return "the database could not be read here";
  }
  return "unreadable";
}

Guide::Guide(Reader reader, std::optional<std::string> path, const std::uint8_t* data,
             std::size_t size)
    : in_(std::move(reader)), path_(std::move(path)), data_(data), size_(size) {
  length_ = in_.length();
  read_front();
}

std::optional<Guide> Guide::open(const std::string& path) {
  auto in = Reader::open_file(path);
  if (!in) {
    return std::nullopt;
  }
  return Guide(std::move(*in), path, nullptr, 0);
}

Guide Guide::from_memory(const std::uint8_t* data, std::size_t size) {
  return Guide(Reader::from_memory(data, size), std::nullopt, data, size);
}

std::optional<Guide> Guide::another() const {
  if (path_) {
    return open(*path_);
  }
  return from_memory(data_, size_);
}

void Guide::read_front() {
  in_.rewind();
  FrontSink sink;
  sink.title = &title_;
  sink.credits = &credits_;
  sink.menus = &menus_;
  read_header(in_, sink);
  int type = in_.get_cvt();
  while (type == kMenu) {
    menus_.emplace_back();
    sink.prompts = 0;
    type = read_menu(in_, sink);
  }
  first_entry_ = in_.i;
}

ReadResult Guide::read_at(std::int64_t offset) {
  ReadResult r;
  read_at(offset, r);
  return r;
}

void Guide::read_at(std::int64_t offset, ReadResult& r) {
  r.fault = Fault::none;
  if (offset < kHeaderBytes || offset >= length_) {
    r.fault = Fault::outside;
    return;
  }
  Reader& in = reader_for(offset);
  in.seek(offset);
  const int type = in.get_cvt();
  r.section.offset = static_cast<std::int32_t>(offset);
  if (type == kShortEntry) {
    if (!r.section.is_short()) {
      r.section.entry = ShortEntry{};
    }
    ShortEntry& e = std::get<ShortEntry>(r.section.entry);
    ShortSink sink;
    sink.entry = &e;
    read_short(in, line_addr_, sink);
    e.lines.resize(sink.used);
    for (std::size_t m = 0; m < e.lines.size() && m < line_addr_.size(); ++m) {
      if (line_addr_[m] >= 0) {
        e.lines[m].target = line_addr_[m];
      }
    }
  } else if (type == kLongEntry) {
    if (r.section.is_short()) {
      r.section.entry = LongEntry{};
    }
    LongEntry& e = std::get<LongEntry>(r.section.entry);
    e.has_seealso = false;
    e.seealso.clear();
    LongSink sink;
    sink.entry = &e;
    read_long(in, sink);
    e.lines.resize(sink.used);
  } else {
    r.fault = type == kMenu ? Fault::menu : Fault::not_a_section;
    return;
  }
  // The reading ends with the next section's type byte; only a section that ends exactly at the
  // end of the database may find no byte there.
  r.section.end = in.i;
  if (in.read_error()) {
    r.fault = Fault::read_error;
  } else if (in.i > length_) {
    r.fault = Fault::cut_off;
  }
}

Skim Guide::skim_at(std::int64_t offset) {
  return skim(offset, -1);
}

Skim Guide::skim_as(std::int64_t offset, int type) {
  return skim(offset, type);
}

// A skim at an offset, as its type byte says (as_type -1) or as the type given.
Skim Guide::skim(std::int64_t offset, int as_type) {
  Skim r;
  if (offset < kHeaderBytes || offset >= length_) {
    r.fault = Fault::outside;
    return r;
  }
  Reader& in = reader_for(offset);
  in.seek(offset);
  r.type = in.get_cvt();
  const int type = as_type < 0 ? r.type : as_type;
  SkimSink sink;
  sink.seealso = &r.seealso;
  if (type == kShortEntry) {
    r.is_short = true;
    read_short(in, r.targets, sink);
    // Only the lines that the text has lead anywhere.
    r.targets.resize(std::min<std::size_t>(r.targets.size(), static_cast<std::size_t>(sink.lines)));
  } else if (type == kLongEntry) {
    read_long(in, sink);
  } else {
    r.fault = type == kMenu ? Fault::menu : Fault::not_a_section;
    return r;
  }
  r.end = in.i;
  if (in.read_error()) {
    r.fault = Fault::read_error;
  } else if (in.i > length_) {
    r.fault = Fault::cut_off;
  }
  return r;
}

bool Guide::is_long_at(std::int64_t offset) {
  if (offset < kHeaderBytes || offset >= length_) {
    return false;
  }
  Reader& in = reader_for(offset);
  in.seek(offset);
  return in.get_cvt() == kLongEntry;
}

bool Guide::entry_type_at(std::int64_t offset) {
  if (offset < kHeaderBytes || offset + 1 >= length_) {
    return false;
  }
  Reader& in = reader_for(offset);
  in.seek(offset);
  const int type = in.get_cvt();
  return (type == kShortEntry || type == kLongEntry) && in.get_cvt() == 0;
}

std::int64_t Guide::min_end_at(std::int64_t offset) {
  if (offset < kHeaderBytes || offset >= length_) {
    return -1;
  }
  Reader& in = reader_for(offset);
  in.seek(offset);
  const int type = in.get_cvt();
  if (type != kShortEntry && type != kLongEntry) {
    return -1;
  }
  in.get_n(1);
  const long size = in.get_2num();
  if (type == kShortEntry) {
    // Its line items are read whatever the body size says.
    const long items = kLineItemBytes * static_cast<long>(in.get_2num());
    return offset + kSectionHeadBytes + std::max(size, items + 1);
  }
  in.get_n(2);
  const long text = in.get_2num();
  return offset + kSectionHeadBytes + (text == 0 || text == size ? size : text + 3);
}

Reader& Guide::reader_for(std::int64_t offset) {
  // Two readers, so that readings out of order (a target looked up elsewhere) do not throw away
  // the buffer of a reading in order: a reading goes to the reader whose latest reading began
  // shortly before it, else to the one used less recently.
  if (!side_) {
    side_ = path_ ? Reader::open_file(*path_) : Reader::from_memory(data_, size_);
    if (!side_) {
      return in_;
    }
  }
  const auto near = [&](std::int64_t at) { return offset >= at && offset - at < kNear; };
  bool main = near(main_at_) || (!near(side_at_) && main_used_ < side_used_);
  if (near(main_at_) && near(side_at_)) {
    main = main_at_ >= side_at_;
  }
  ++uses_;
  if (main) {
    main_at_ = offset;
    main_used_ = uses_;
    return in_;
  }
  side_at_ = offset;
  side_used_ = uses_;
  return *side_;
}

FileTable Guide::file_table() {
  std::optional<Reader> reader =
      path_ ? Reader::open_file(*path_) : Reader::from_memory(data_, size_);
  if (!reader) {
    FileTable t;
    t.scan_error = static_cast<int>(WalkStop::read_failed);
    return t;
  }
  return scan_file_table(std::move(*reader));
}

}  // namespace brevix::guide
