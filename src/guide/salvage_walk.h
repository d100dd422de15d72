// The salvage walk: where every readable section of a guide lies, damaged or not. Every section
// is read at its own offset, first in file order from the first entry on (after a section that
// cannot be read the walk goes on at the next source file of the file table), then, as they are
// asked for, the targets that menus, short entry lines and see-also lists name outside that walk.
// A fault loses one section only; each is told to the caller with its offset and why.
//
//   SalvageWalk walk(guide, table, on_damage);      // the walk in file order
//   walk.sections_of(f)                            // file f's sections, in file order
//   walk.locate(target)                            // where a reference leads, or nowhere
//   walk.leader_of(target)                         // the line that leads into another file
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "guide/file_table.h"
#include "guide/guide.h"

namespace brevix::guide {

// A part of the database that could not be read: where, and why, for people.
using DamageSink = std::function<void(std::int64_t offset, std::string why)>;

// Where a reference leads: a section of a source file, a section of no file (the further
// sections, numbered in the order they were found), or nowhere that can be shown.
struct Place {
  int file = -1;            // the source file whose range holds the section, or -1
  std::int64_t extra = -1;  // without a file: its number among the further sections, or -1
  bool found() const { return file >= 0 || extra >= 0; }
};

// The first short entry line that leads to a target outside the short entry's own file.
struct Leader {
  std::int32_t target;
  std::int32_t short_offset;
  std::int32_t line;
};

class SalvageWalk {
 public:
  // Walks the guide's sections in file order, telling every fault to on_damage.
  SalvageWalk(Guide& g, const FileTable& table, DamageSink on_damage);

  // The sections of the walk, ascending.
  std::size_t section_count() const { return walk_.size(); }
  // The sections of the walk that lie in file f, in file order.
  std::span<const std::pair<int, std::int32_t>> sections_of(int f) const;
  // Whether no section of the walk lies in file f.
  bool file_empty(int f) const { return file_empty_[static_cast<std::size_t>(f)]; }

  // The sections of no source file: those of the walk first, then those read on their own as
  // references to them were located.
  const std::vector<std::int32_t>& further() const { return further_; }

  // Where a reference leads. A target that the walk did not reach is read on its own once; if
  // a section can be read there it becomes a further section, else its fault is told.
  Place locate(std::optional<std::int32_t> target);

  // The first line, in the walk, that leads to a target from a short entry of another file.
  const Leader* leader_of(std::int64_t target) const;

 private:
  void walk();
  void note_leaders(std::int32_t offset, const std::vector<std::int32_t>& targets);
  bool in_walk(std::int32_t t);
  int file_of(std::int64_t t);

  Guide& g_;
  const FileTable& table_;
  DamageSink on_damage_;
  int files_ = 0;
  std::vector<std::int32_t> walk_;  // the sections in file order, ascending
  // For every 4 KiB of the database, the first section of the walk at or behind its start.
  static constexpr int kBucketBits = 12;
  std::vector<std::uint32_t> bucket_first_;
  bool table_ascends_ = false;
  int file_cached_ = -1;  // the file found last and its range
  std::int64_t file_lo_ = 0, file_hi_ = 0;
  std::vector<std::pair<int, std::int32_t>> by_file_;  // (file, section) of the walk
  std::vector<bool> file_empty_;                       // no section of the walk lies in the file
  std::vector<std::int32_t> further_;            // sections of no file: walk ones, then stray ones
  std::size_t nofile_count_ = 0;                 // how many of further_ come from the walk
  std::unordered_map<std::int32_t, int> stray_;  // read on its own: index in further_, or -1
  bool stray_overflow_ = false;
  std::vector<Leader> leaders_;  // by target
};

}  // namespace brevix::guide
