// The salvage walk: where every readable section of a guide lies, damaged or not. Every section
// is read at its own offset, first in file order from the first entry on (after a section that
// cannot be read the walk goes on at the next source file of the file table), then every target
// that a menu item, a short entry line or a see-also title names outside that walk, each read on
// its own. What could not be read is kept as a list of lost parts, each once, in words for
// people: where it lies, what it was, what leads to it and why it is lost.
//
//   SalvageWalk walk(guide, table, base, on_damage);  // the walk, told to on_damage when done
//   walk.sections_of(f)                              // file f's sections, in file order
//   walk.locate(target)                              // where a reference leads, or nowhere
//   walk.leader_of(target)                           // the line that leads into another file
//   walk.losses()                                    // what could not be read
//
// With Reach::all the walk reads as far as a salvage can: the parts() it took, the files() they
// go into (the scan's file table, with the additional files that lines lead to behind the point
// where the scan stopped) and where each short entry line leads in rebuilt sources (links_of()).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "guide/file_table.h"
#include "guide/guide.h"

namespace brevix::guide {

// A part of the database that could not be read: where, and the words that say what and why.
using DamageSink = std::function<void(std::int64_t offset, std::string why)>;

// How far the walk reads.
enum class Reach {
  // The sections in file order and the targets that references name, each read on its own:
  // what the HTML edition shows.
  shown,
  // Besides, as a salvage needs it: a section that runs over the start of a readable source file
  // is not taken; a section whose type byte is damaged is stepped over when read as the other
  // kind of entry it ends where a readable section begins; the walk goes on behind every section
  // read on its own, up to one it already has; and a section that overlaps one already taken is
  // not taken.
  all,
};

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

// A section that was taken (Reach::all), and the source file it goes into.
struct Part {
  std::int32_t offset;
  std::int64_t end;
  bool is_short;
  int file;  // in files(); file_count() for the sections of no source file
};

// Where a short entry line leads in rebuilt sources: to nothing, to a long entry written behind
// it, or to the start of a source file ("!file:").
struct LineLink {
  enum Kind : std::uint8_t { none, entry, file } kind = none;
  std::int32_t to = -1;  // entry: the long entry's offset; file: the file's number
};

// A part of the guide that could not be read, once, in words for people.
struct Loss {
  std::int64_t offset;
  std::string words;
};

class SalvageWalk {
 public:
  // Walks the guide, reads every target that a reference names, and tells every lost part to
  // on_damage, in offset order. `base` names the source files in the words.
  SalvageWalk(Guide& g, const FileTable& table, std::string_view base, DamageSink on_damage,
              Reach reach = Reach::shown);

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
  // a section can be read there it becomes a further section.
  Place locate(std::optional<std::int32_t> target);
  // Brings in from memory what locate() first reads for each of the targets, all at once, so
  // that locating targets far apart (a long entry's see-also titles) waits for memory once
  // rather than twice for each. Changes nothing.
  void prefetch(std::span<const std::int32_t> targets) const;

  // The first line, in the walk, that leads to a target from a short entry of another file.
  const Leader* leader_of(std::int64_t target) const;

  // Every part of the guide that could not be read, each once, in offset order.
  const std::vector<Loss>& losses() const { return losses_; }

  // The source files: the scan's file table with the additional files that lines lead to behind
  // the point where it stopped; starts, then the database length.
  const std::vector<std::int64_t>& files() const { return addr_; }
  int file_count() const { return static_cast<int>(addr_.size()) - 1; }
  int menu_file_count() const { return menu_files_; }

  // Reach::all: the sections taken, ascending, none overlapping another.
  const std::vector<Part>& parts() const { return parts_; }
  // The part that begins at an offset, or nullptr.
  const Part* part_at(std::int64_t offset) const;
  // Whether source file f (file_count() for the sections of no source file) is written: it holds
  // a part, or its range is empty as in a sound guide.
  bool file_written(int f) const { return written_[static_cast<std::size_t>(f)]; }
  // Where the lines of the short part at an offset lead; a line behind the span leads nowhere.
  std::span<const LineLink> links_of(std::int32_t short_offset) const;
  // Whether the long part at an offset is written behind a line that leads to it, and so not
  // where it lies.
  bool behind_line(std::int32_t offset) const { return behind_line_.count(offset) != 0; }

 private:
  // What became of an offset that was read outside the sections of the walk, or that the walk
  // could not read.
  enum class Why : std::uint8_t {
    readable,
    outside,
    menu,
    type,
    cut,
    read,
    crosses,   // runs over the start of a readable source file (other)
    inside,    // overlaps a section taken (other)
    swallows,  // runs over a long entry that a line leads to (other)
    overruns,  // nothing can be read behind it, and sections begin again inside it (other)
  };
  struct Tried {
    Why why = Why::readable;
    bool is_short = false;
    int type = -1;            // the type byte read there
    std::int64_t end = 0;     // where its reading ended
    std::int64_t other = -1;  // crosses: the file start it runs over; inside: the section
    std::int64_t after = -1;  // reached walking on behind the section here; -1: by a reference
    bool ok() const { return why == Why::readable; }
  };
  // What leads to a lost offset: the first menu item, line and see-also title that name it.
  struct Leads {
    long item = -1;
    std::int32_t line_section = -1;
    std::int32_t line = -1;
    std::int32_t title_section = -1;
  };

  void walk();
  void resolve();
  void extend_files();
  void take_parts();
  void link_lines();
  void tell_losses();

  static Tried tried_from(const Skim& r);
  void check_taken(std::int64_t at, const Skim& r, Tried& t);
  std::optional<std::int64_t> step_over(std::int64_t at, const Tried& t);
  std::optional<std::int64_t> go_on_after(std::int64_t at, const Tried& t);
  std::optional<std::int64_t> resync(std::int64_t from,
                                     std::int64_t upto = std::numeric_limits<std::int64_t>::max());
  bool chain_lands(std::int64_t p);
  bool start_readable(std::int64_t s);
  void read_on_its_own(std::int32_t t);
  void walk_on(std::int64_t p, std::int64_t after);
  void collect(const Skim& r);
  void collect_walked(std::int64_t at, const Skim& r);
  bool walked(std::int32_t t) const;    // whether a section of the walk (so far) begins at t
  bool in_taken(std::int64_t t) const;  // the start of a section of the walk or taken
  std::optional<std::int64_t> inside_taken(std::int64_t t) const;
  std::optional<std::int64_t> taken_within(std::int64_t from, std::int64_t to) const;
  bool readable(std::int64_t t) const;
  int ext_file_of(std::int64_t t) const;
  int file_at(std::int64_t t) const;
  void place_files();
  void note_leaders(std::int32_t offset, const std::vector<std::int32_t>& targets);
  int file_of(std::int64_t t);

  // Words.
  std::string file_name(int f) const;
  std::string where(std::int64_t section) const;
  std::string line_words(std::int32_t section, std::int32_t line) const;
  std::string title_words(std::int32_t section, std::int64_t target) const;
  std::string item_words(long item) const;
  std::string opener_words(int f, const Leads* leads) const;
  std::string what_words(std::int64_t t, const Tried* tried, const Leads* leads) const;
  std::string why_words(std::int64_t t, const Tried& tried) const;

  Guide& g_;
  const FileTable& table_;
  std::string base_;
  DamageSink on_damage_;
  Reach reach_;
  int files_ = 0;
  std::vector<std::int64_t> starts_;    // the file table's starts, ascending
  std::vector<std::int32_t> walk_;      // the sections in file order, ascending
  std::vector<std::int64_t> walk_end_;  // Reach::all: where each of them ends
  std::vector<bool> walk_short_;        // Reach::all: whether each is a short entry
  // For every 4 KiB of the database, the first section of the walk at or behind its start: up to
  // the walk's latest section while it goes on, to the database's end once it is done.
  static constexpr int kBucketBits = 12;
  std::vector<std::uint32_t> bucket_first_;
  bool table_ascends_ = false;
  int file_cached_ = -1;  // the file found last and its range
  std::int64_t file_lo_ = 0, file_hi_ = 0;
  std::vector<std::pair<int, std::int32_t>> by_file_;  // (file, section) of the walk
  std::vector<bool> file_empty_;                       // no section of the walk lies in the file
  std::vector<std::int32_t> further_;            // sections of no file: walk ones, then stray ones
  std::size_t nofile_count_ = 0;                 // how many of further_ come from the walk
  std::unordered_map<std::int32_t, int> stray_;  // located on its own: index in further_, or -1
  bool stray_overflow_ = false;
  std::vector<Leader> leaders_;  // by target

  std::vector<std::int32_t> refs_;     // targets still to be read on their own
  std::vector<std::int32_t> pending_;  // lines' targets that the walk may still reach
  std::size_t pending_at_ = 0;
  std::unordered_map<std::int64_t, Tried> tried_;    // read on their own, or lost in the walk
  std::unordered_map<std::int64_t, bool> start_ok_;  // whether a file start can be read
  std::unordered_map<std::int64_t, bool> lands_;     // whether sections from here land well
  long resync_reads_ = 0;                            // sections read looking for one
  std::vector<std::int32_t> line_targets_;           // Reach::all: of the walk's latest short entry
  std::map<std::int64_t, std::int64_t> taken_;       // Reach::all: taken outside the walk
  bool refs_overflow_ = false;
  std::vector<std::int64_t> addr_;  // the files: starts, then the length
  int menu_files_ = 0;
  std::vector<std::pair<std::int64_t, int>> places_;  // readable file starts and their files
  std::vector<Part> parts_;
  std::vector<bool> written_;
  std::unordered_map<std::int32_t, std::vector<LineLink>> links_;
  std::unordered_set<std::int32_t> behind_line_;
  std::unordered_map<std::int64_t, std::pair<std::int32_t, std::int32_t>> lost_links_;  // line
  std::vector<Loss> losses_;
};

}  // namespace brevix::guide
