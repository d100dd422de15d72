// Searching a guide's entries for a text, A to Z matching a to z. A search reads no section it
// does not have to: it looks for the text's longest part without spaces in the stored bytes
// themselves (decoded and folded a buffer at a time, the way a text search in a file goes), and
// reads a section as an entry only where that part occurs, to find the whole text in its lines
// as they are shown (space runs expanded). It runs in steps, so that the screen can show how
// far it got and a key can stop it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "guide/guide.h"
#include "input/reader.h"
#include "view/section_index.h"

namespace brevix::view {

// A place in an entry: a section, a line of it and a byte of that line.
struct Spot {
  std::int64_t offset = -1;
  int line = 0;
  int col = 0;
  auto operator<=>(const Spot&) const = default;
};

// A match: where it begins, and how many bytes it covers.
struct Match {
  Spot at;
  int length = 0;
};

// The text to find, in the guide's bytes.
class Needle {
 public:
  // Nothing when the text holds nothing but spaces.
  static std::optional<Needle> make(std::string bytes);

  const std::string& text() const { return text_; }  // as typed
  const std::string& folded() const { return folded_; }
  const std::string& anchor() const { return anchor_; }  // the longest part without spaces

  // Where the text occurs in a line, from byte `from` on (forward) or at or before it (backward).
  int find(const std::string& line, int from, bool forward) const;

 private:
  std::string text_;
  std::string folded_;
  std::string anchor_;
};

// The first match in a section from a spot on (or, backward, the last one at or before it).
std::optional<Match> find_in_section(const guide::Section& s, const Needle& needle, Spot from,
                                     bool forward);

class Search {
 public:
  // Looks for the needle from a spot on (forward) or back from it, through every section of the
  // index, around the end of the guide and back to the spot's own section. `inclusive`: a
  // match at the spot itself counts (a new search), else it is the match to move away from.
  Search(guide::Guide& g, const SectionIndex& index, const Source& source, Needle needle, Spot from,
         bool forward, bool inclusive);

  // The bytes of the database scanned at a time (going backward, four times as many before the
  // sections in them are read). Tests choose small pieces to put piece ends everywhere.
  static constexpr std::int64_t kPieceBytes = 1 << 20;
  void set_piece_bytes(std::int64_t n) { piece_bytes_ = std::max<std::int64_t>(n, 1); }

  // Looks at up to about `budget` more bytes; true when the search has ended.
  bool step(std::int64_t budget = 8 << 20);
  bool done() const { return phase_ == Phase::done; }
  // How much of the guide was searched, 0 to 1.
  double progress() const;
  // The match found, when the search has ended with one.
  const std::optional<Match>& result() const { return result_; }
  // Whether the match lies on the other side of the guide's end from the start.
  bool wrapped() const { return wrapped_; }
  const Needle& needle() const { return needle_; }
  bool forward() const { return forward_; }

 private:
  enum class Phase { own_rest, around, own_start, done };
  // Scans sections [k_, end_k_) (forward) or down from end_k_ to k_ (backward); sets result_.
  bool scan(std::int64_t& budget);
  bool scan_forward(std::int64_t& budget);
  bool scan_backward(std::int64_t& budget);
  // Reads bytes [a, b) of the database decoded and folded into piece_; false on a read failure.
  bool load(std::int64_t a, std::int64_t b);
  std::optional<Match> verify(std::size_t k, bool forward);
  std::int64_t section_end(std::size_t k) const;
  void finish(std::optional<Match> m);

  guide::Guide& g_;
  const SectionIndex& index_;
  std::optional<Reader> raw_;
  Needle needle_;
  Spot from_;
  bool forward_;
  bool inclusive_;
  Phase phase_ = Phase::own_rest;
  std::optional<Match> result_;
  bool wrapped_ = false;

  // The sections still to scan in the current leg: [k_, end_k_), and the byte where the scan
  // goes on (forward) or the top of the sections still to scan (backward).
  std::size_t k_ = 0, end_k_ = 0;
  std::int64_t at_ = 0;
  int legs_ = 0;  // legs of the scan begun: after the start, then around the end
  std::int64_t total_ = 0, scanned_ = 0;
  std::int64_t piece_bytes_ = kPieceBytes;
  std::unique_ptr<std::uint8_t[]> piece_;  // the bytes of the database scanned, decoded, folded
  std::size_t piece_len_ = 0, piece_cap_ = 0;
  std::vector<std::size_t> hits_;  // backward: sections with the anchor in the current block
  guide::ReadResult read_;
};

}  // namespace brevix::view
