/*
 * Builds a SectionIndex from a Source. It opens a guide, copies its file table, and runs a salvage
 * walk that reports faults through note. It then merges each file's section offsets and the walk's
 * further ones into one sorted vector without duplicates. A Source opens from memory whenever data
 * is set or the path is empty. section_at_or_below depends on that vector staying sorted.
 */
#include "view/section_index.h"

#include <algorithm>

#include "guide/salvage_walk.h"

namespace brevix::view {

std::optional<guide::Guide> Source::open_guide() const {
  // Memory wins whenever data is set. A Source with neither data nor a path also goes to
  // from_memory, with null data and size zero.
  if (data != nullptr || path.empty()) {
    return guide::Guide::from_memory(data, size);
  }
  return guide::Guide::open(path);
}

std::optional<Reader> Source::open_reader() const {
  if (data != nullptr || path.empty()) {
    return Reader::from_memory(data, size);
  }
  return Reader::open_file(path);
}

namespace {

// The scan's stops as a reader would put them.
std::string scan_stop(int code) {
  // Any code not listed falls to the last message.
  switch (static_cast<WalkStop>(code)) {
    case WalkStop::header_length:
      return "the menus do not end where the first source file begins";
    case WalkStop::not_followed:
      return "a line's long entry is missing";
    case WalkStop::unknown_section:
      return "a section of unknown type";
    case WalkStop::section_too_long:
      return "a section runs past the start of the next source file";
    case WalkStop::no_eof:
      return "bytes behind the last source file";
    case WalkStop::lines_waiting:
      return "lines still wait for their long entries where a source file ends";
    case WalkStop::ends_too_soon:
      return "the database ends before its last source file does";
    case WalkStop::read_failed:
      return "the database could not be read";
    default:
      return "the file table is inconsistent";
  }
}

}  // namespace

std::unique_ptr<SectionIndex> SectionIndex::build(const Source& source) {
  std::unique_ptr<SectionIndex> index(new SectionIndex);
  std::optional<guide::Guide> g = source.open_guide();
  // A guide that cannot be opened still yields an index: no sections, scan_error set to
  // read_failed, and one damage note at offset 0.
  if (!g) {
    index->table_.scan_error = static_cast<int>(WalkStop::read_failed);
    index->note(0, scan_stop(index->table_.scan_error));
    return index;
  }
  // What could not be read is the salvage walk's one list, in its words (where the boundary
  // scan stopped among them, when nothing else tells of it).
  index->table_ = g->file_table();
  SectionIndex* self = index.get();
  // The callback keeps a raw pointer to the index. The walk is local to build, so it cannot
  // outlive that index.
  const guide::SalvageWalk walk(
      *g, index->table_, source.base,
      [self](std::int64_t offset, std::string why) { self->note(offset, std::move(why)); });
  std::vector<std::int32_t>& s = index->sections_;
  s.reserve(walk.section_count());
  // The max with 0 keeps a negative file count from running any round.
  for (int f = 0; f < std::max(index->table_.file_count(), 0); ++f) {
    for (const auto& [file, offset] : walk.sections_of(f)) {
      s.push_back(offset);
    }
  }
  // Before anything is located, the further sections are those of the walk alone.
  s.insert(s.end(), walk.further().begin(), walk.further().end());
  // Sorting and unique merge an offset that arrives from more than one list into one.
  std::sort(s.begin(), s.end());
  s.erase(std::unique(s.begin(), s.end()), s.end());
  s.shrink_to_fit();
  return index;
}

void SectionIndex::note(std::int64_t offset, std::string why) {
  // The count always grows, but only the first kKeptDamage reasons are kept: 1500 notes leave a
  // count of 1500 and a list of 1000.
  ++damage_count_;
  if (damage_.size() < kKeptDamage) {
    damage_.push_back({offset, std::move(why)});
  }
}

int SectionIndex::file_of(std::int64_t offset) const {
  return table_.file_count() > 0 ? table_.file_of(offset) : -1;
}

// upper_bound gives the first offset greater than the one asked for, and one less is the last at
// or below it. For {100, 250, 400}, 250 gives 1 and 50 gives -1.
std::ptrdiff_t SectionIndex::section_at_or_below(std::int64_t offset) const {
  const auto it = std::upper_bound(sections_.begin(), sections_.end(), offset);
  return (it - sections_.begin()) - 1;
}

}  // namespace brevix::view
