// What the viewer learns about a guide after its first screen: the file table (which source
// file a section belongs to), every readable section in database order (for the search and for
// finding the list a long entry belongs to), and the parts that could not be read. Building it
// reads the whole guide (about a fifth of a second for 200 MB), so the viewer builds it on a
// guide of its own while the first screen is already shown, and hands it over when it is done.
// Of the walk that finds the sections only their offsets are kept: 4 bytes a section.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "guide/file_table.h"
#include "guide/guide.h"
#include "input/reader.h"

namespace brevix::view {

// Where a guide's bytes come from: a file, or bytes that the caller keeps alive. Opens as many
// guides and readers on them as the viewer needs.
struct Source {
  std::string path;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::string base;  // the database's base name, that source file names are made from

  static Source file(std::string path, std::string base = {}) {
    return {std::move(path), nullptr, 0, std::move(base)};
  }
  static Source memory(const std::uint8_t* data, std::size_t size, std::string base = {}) {
    return {{}, data, size, std::move(base)};
  }

  std::optional<guide::Guide> open_guide() const;
  std::optional<Reader> open_reader() const;
};

// A part of the guide that could not be read, and why.
struct Damage {
  std::int64_t offset = 0;
  std::string why;
};

class SectionIndex {
 public:
  // Damage kept for telling; the count goes on beyond it.
  static constexpr std::size_t kKeptDamage = 1000;

  // Runs the boundary scan and the salvage walk over a guide of its own.
  static std::unique_ptr<SectionIndex> build(const Source& source);

  SectionIndex(const SectionIndex&) = delete;
  SectionIndex& operator=(const SectionIndex&) = delete;

  const FileTable& table() const { return table_; }
  // The readable sections of the walk, ascending.
  const std::vector<std::int32_t>& sections() const { return sections_; }
  // The source file whose range holds an offset, or -1.
  int file_of(std::int64_t offset) const;
  // The index of the last section at or below an offset, or -1.
  std::ptrdiff_t section_at_or_below(std::int64_t offset) const;

  // What could not be read: the scan's stop, then every fault of the walk.
  bool damaged() const { return damage_count_ > 0; }
  std::size_t damage_count() const { return damage_count_; }
  const std::vector<Damage>& damage() const { return damage_; }

 private:
  SectionIndex() = default;
  void note(std::int64_t offset, std::string why);

  FileTable table_;
  std::vector<std::int32_t> sections_;
  std::vector<Damage> damage_;
  std::size_t damage_count_ = 0;
};

}  // namespace brevix::view
