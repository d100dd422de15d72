// The walk over the entry sections, file range by file range. The boundary scan and the source
// pass both run this one walk, so they consume the same bytes and take the same decisions: the
// same line classes, the same additional files in the same order, the same long entries matched
// to the same lines, the same end-of-range checks. A pass only adds its side effects.
//
// A pass provides:
//   bool begin_file();               a range begins (cur_file is set); false stops the walk,
//                                    which then ends in WalkStop::by_pass
//   int add_extra(std::int32_t t);   a line leads to a new additional file starting at t;
//                                    returns its file number
//   void short_line(long m), short_byte(int), short_chars(span), short_run(int)
//                                    a short entry's text
//   void merge_line(std::size_t m, int line_class);  line m of the short entry is due
//   int long_entry();                reads one long entry, returns the next type byte
#pragma once

#include <cstdint>
#include <vector>

#include "guide/file_table.h"
#include "input/sections.h"

namespace brevix {

// Line classes of a short entry's lines, by target.
inline constexpr int kNoTarget = 32;   // no section belongs to the line
inline constexpr int kLineHere = 33;   // its long entry follows in this range
inline constexpr int kExtraBase = 33;  // 33 + f: the line starts additional file f

template <class Pass>
class FileWalk {
 public:
  FileWalk(WalkState& st, Pass& pass) : st_(st), pass_(pass) {}

  WalkStop run() {
    Reader& in = st_.in;
    for (st_.cur_file = 1; st_.cur_file <= st_.file_count(); ++st_.cur_file) {
      if (!pass_.begin_file()) {
        return WalkStop::by_pass;
      }
      pending_lines_ = false;
      line_kind_.clear();
      line_cursor_ = 0;
      while (in.i < st_.addr[st_.cur_file]) {
        if (in.eof()) {
          break;
        }
        if (st_.section_type == kShortEntry) {
          Classifier sink{*this};
          line_kind_.clear();
          st_.section_type = read_short(in, line_addr_, sink);
          line_cursor_ = 0;
          pending_lines_ = true;
          if (!in.eof()) {
            if (st_.section_type == kLongEntry) {
              continue;  // its long entries are matched only if they begin inside the range
            }
            return WalkStop::not_followed;
          }
          // The database ends right behind the short entry: match what can be matched.
        } else if (st_.section_type != kLongEntry) {
          return WalkStop::unknown_section;
        }
        if (WalkStop e = match_long_entries(); e != WalkStop::none) {
          return e;
        }
      }
      // Also for the last file, whose range ends at the database length: a section cut off
      // by the end of the database has read past it.
      if (in.i > st_.addr[st_.cur_file]) {
        return WalkStop::section_too_long;
      }
      // The database ended at a section boundary before this range did: its sections are
      // missing, and every file after it would come out empty.
      if (in.eof() && in.i < st_.addr[st_.cur_file]) {
        return WalkStop::ends_too_soon;
      }
      if (st_.cur_file == st_.file_count() && !in.eof()) {
        return WalkStop::no_eof;
      }
      if (lines_waiting()) {
        return WalkStop::lines_waiting;
      }
    }
    return WalkStop::none;
  }

 private:
  // Classifies each line of a short entry as it begins, against the range's end as the file
  // table stands at that moment, and hands the text on to the pass.
  struct Classifier : SectionSink {
    FileWalk& w;
    explicit Classifier(FileWalk& walk) : w(walk) {}
    void short_line(long m) {
      w.line_kind_.push_back(w.classify(m));
      w.pass_.short_line(m);
    }
    void short_byte(int c) { w.pass_.short_byte(c); }
    void short_chars(std::span<const std::uint8_t> coded) { w.pass_.short_chars(coded); }
    void short_run(int n) { w.pass_.short_run(n); }
  };

  int classify(long m) {
    // A line beyond the entry's line items has no target of its own.
    if (m >= static_cast<long>(line_addr_.size())) {
      return kNoTarget;
    }
    const std::int32_t t = line_addr_[static_cast<std::size_t>(m)];
    if (t < 0) {
      return kNoTarget;
    }
    if (t < st_.addr[st_.cur_file]) {
      return kLineHere;
    }
    return kExtraBase + pass_.add_extra(t);
  }

  bool lines_waiting() const { return pending_lines_ && line_cursor_ < line_kind_.size(); }

  // One turn per line of the latest short entry, in line order: a line whose long entry
  // follows takes the next long entry, the others take none. A long entry met when no line is
  // waiting (none of this range, or all matched) is read on its own.
  WalkStop match_long_entries() {
    do {
      if (lines_waiting()) {
        const std::size_t m = line_cursor_++;
        const int line_class = line_kind_[m];
        pass_.merge_line(m, line_class);
        if (line_class != kLineHere) {
          continue;
        }
        if (st_.in.eof()) {
          return WalkStop::lines_waiting;  // its long entry would lie past the end
        }
        if (st_.section_type != kLongEntry) {
          return WalkStop::not_followed;  // the line's long entry is missing
        }
      }
      st_.section_type = pass_.long_entry();
    } while (lines_waiting());
    return WalkStop::none;
  }

  WalkState& st_;
  Pass& pass_;
  std::vector<std::int32_t> line_addr_;  // targets of the current short entry's line items
  std::vector<int> line_kind_;           // class of each of its lines so far
  std::size_t line_cursor_ = 0;          // next line to be matched
  bool pending_lines_ = false;           // a short entry has been read in this range
};

template <class Pass>
WalkStop walk_files(WalkState& st, Pass& pass) {
  return FileWalk<Pass>(st, pass).run();
}

}  // namespace brevix
