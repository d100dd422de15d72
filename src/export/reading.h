// The guide in reading order, read once for every format: the header and the menus, then each
// source file of the file table with its sections in file order, then the sections of no source
// file, then what could not be read. A formatter is handed each part as values of the reading
// layer, with every reference already followed to where it leads; it writes its format and
// knows nothing of the database.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "export/long_lines.h"
#include "guide/code_page.h"
#include "guide/guide.h"

namespace brevix::exporter {

// Where a reference (a menu item, a short entry line, a see-also title) leads.
struct Target {
  std::int32_t offset = -1;  // as stored; negative: the reference has no target
  bool leads = false;        // a readable section stands at the offset
  int file = -1;             // the source file whose range holds it; -1: a section of no file
  bool starts_file = false;  // the section is the first of its file
  bool has() const { return offset >= 0; }
};

// A part of the database that could not be read: where, and why, for people.
struct Damage {
  std::int64_t offset;
  std::string why;
};

// What the formats show before the files.
struct Front {
  std::string db_name;  // the database's file name, as given
  const guide::CodePage* code_page;
  const guide::Text* title;
  const std::array<guide::Text, 5>* credits;
  const std::vector<guide::Menu>* menus;
  std::vector<std::vector<Target>> items;  // where each menu's items lead
};

struct SourceFile {
  int number = 0;
  std::string name;       // the name the conversion gives it (GUID_000)
  bool original = false;  // a menu item opens it; else an additional file
  std::int64_t start = 0;
  // The first menu item that opens it: the menu and the item.
  std::optional<std::pair<std::size_t, std::size_t>> item;
  // Whether it is shown: every file when the conversion's scan went through; after a scan that
  // stopped, only those that hold sections (a wrecked menu can name thousands).
  bool shown = false;
};

class Formatter {
 public:
  virtual ~Formatter() = default;
  virtual void front(const Front& f) = 0;
  // A source file begins; its sections follow. Every file of the table comes, shown or not.
  virtual void file(const SourceFile& f) = 0;
  // A section of the current file (or, after further(), of no file), with where each of its
  // short entry lines or see-also titles leads.
  virtual void short_entry(std::int32_t offset, const guide::ShortEntry& e,
                           std::span<const Target> lines) = 0;
  // A long entry: its lines as written in the format's style (long_style()) while they were
  // read, and its see-also titles (in `block`, whose lines stay empty).
  virtual const LineStyle& long_style() const = 0;
  virtual void long_entry(std::int32_t offset, const LongLines& text, const guide::LongEntry& block,
                          std::span<const Target> seealso) = 0;
  // The sections of no source file follow (there may be none).
  virtual void further() = 0;
  // The end, with every damaged part in the order it was found.
  virtual void end(std::span<const Damage> damage) = 0;
};

struct Summary {
  int menus = 0;
  int files = 0;
  long sections = 0;
  long damage = 0;
};

// Reads the guide in reading order into a formatter; every damaged part also goes to on_damage
// as soon as it is found. Memory stays bounded by one entry and a few bytes per section, as
// the site's: sections are read one at a time and handed on.
Summary read_in_order(guide::Guide& g, const std::string& base, Front front, Formatter& out,
                      const std::function<void(const Damage&)>& on_damage);

}  // namespace brevix::exporter
