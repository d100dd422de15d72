#include "guide/salvage_walk.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "guide/naming.h"
#include "input/layout.h"

namespace brevix::guide {

namespace {

// Targets outside the sequential walk that are read on their own, at most; a guide damaged
// beyond that leads nowhere from further such targets. Bounds the memory a wrecked guide takes.
constexpr std::size_t kMaxStray = 200000;

// How far behind a section that cannot be read the walk looks for sections again: one section's
// largest extent. And how many sections it reads doing so, at most, in a whole walk.
constexpr std::int64_t kResyncReach = 26 + 65535 + 3;
constexpr long kMaxResyncReads = 1000000;

// A line's or title's text as the words quote it: spaces squeezed, control bytes shown as '?',
// at most 40 bytes.
std::string quoted(std::string_view text) {
  std::string s;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == ' ' || c == '\t') {
      if (!s.empty() && s.back() != ' ') {
        s += ' ';
      }
    } else {
      s += u < 0x20 || u == 0x7F ? '?' : c;
    }
  }
  while (!s.empty() && s.back() == ' ') {
    s.pop_back();
  }
  if (s.size() > 40) {
    s.resize(37);
    s += "...";
  }
  return "\"" + s + "\"";
}

std::string number(std::int64_t n) {
  return std::to_string(n);
}

std::string bytes(std::int64_t n) {
  return number(n) + (n == 1 ? " byte" : " bytes");
}

}  // namespace

SalvageWalk::SalvageWalk(Guide& g, const FileTable& table, std::string_view base,
                         DamageSink on_damage, Reach reach)
    : g_(g), table_(table), base_(base), on_damage_(std::move(on_damage)), reach_(reach) {
  files_ = std::max(table_.file_count(), 0);
  table_ascends_ = std::is_sorted(table_.addr.begin(), table_.addr.end());
  starts_.assign(table_.addr.begin(),
                 table_.addr.empty() ? table_.addr.end() : table_.addr.end() - 1);
  std::sort(starts_.begin(), starts_.end());
  walk();
  resolve();
  extend_files();
  if (reach_ == Reach::all) {
    take_parts();
    link_lines();
  }
  tell_losses();
  if (!on_damage_) {
    on_damage_ = [](std::int64_t, const std::string&) {};
  }
  for (const Loss& l : losses_) {
    on_damage_(l.offset, l.words);
  }
}

SalvageWalk::Tried SalvageWalk::tried_from(const Skim& r) {
  Tried t;
  t.is_short = r.is_short;
  t.type = r.type;
  t.end = r.end;
  switch (r.fault) {
    case Fault::none:
      break;
    case Fault::outside:
      t.why = Why::outside;
      break;
    case Fault::menu:
      t.why = Why::menu;
      break;
    case Fault::not_a_section:
      t.why = Why::type;
      break;
    case Fault::cut_off:
      t.why = Why::cut;
      break;
    case Fault::read_error:
      t.why = Why::read;
      break;
  }
  return t;
}

// Whether a file start can be read, and sections follow one another from it up to a file start
// or the end: a section that runs over such a start is not a section. (A damaged menu target may
// name a place that merely reads as a section.)
bool SalvageWalk::start_readable(std::int64_t s) {
  if (const auto it = start_ok_.find(s); it != start_ok_.end()) {
    return it->second;
  }
  const bool ok = chain_lands(s);
  start_ok_[s] = ok;
  return ok;
}

// Reach::all: a section read fine is still not taken when it runs over the start of a readable
// source file (its sizes are damaged) or overlaps a section already taken.
void SalvageWalk::check_taken(std::int64_t at, const Skim& r, Tried& t) {
  if (reach_ != Reach::all || !t.ok()) {
    return;
  }
  const auto next = std::upper_bound(starts_.begin(), starts_.end(), at);
  if (next != starts_.end() && *next < r.end && start_readable(*next)) {
    t.why = Why::crosses;
    t.other = *next;
    return;
  }
  // A short entry's long entries follow it: a line (its own or one of the short entry before)
  // leading into the extent of a section, to sections that follow one another from there as
  // they should, means that the section's size is damaged.
  static const std::vector<std::int32_t> none;
  for (const std::vector<std::int32_t>* lines :
       {r.is_short ? &r.targets : &none,
        static_cast<const std::vector<std::int32_t>*>(&line_targets_)}) {
    for (const std::int32_t target : *lines) {
      if (target > at && target < r.end && (t.ok() || target < t.other) &&
          g_.skim_at(target).ok() && chain_lands(target)) {
        t.why = Why::swallows;
        t.other = target;
      }
    }
  }
  if (!t.ok()) {
    return;
  }
  if (const auto host = inside_taken(at)) {
    t.why = Why::inside;
    t.other = *host;
  } else if (const auto within = taken_within(at, r.end)) {
    t.why = Why::inside;
    t.other = *within;
  }
}

// Reach::all: a section whose type byte says it is none (or a menu) read as a long entry, then as
// a short entry: when either reading ends where sections follow one another up to a file start
// or the end of the database, the walk goes on there. The section itself stays lost.
std::optional<std::int64_t> SalvageWalk::step_over(std::int64_t at, const Tried& t) {
  if (reach_ != Reach::all || (t.why != Why::type && t.why != Why::menu)) {
    return std::nullopt;
  }
  const auto next = std::upper_bound(starts_.begin(), starts_.end(), at);
  const std::int64_t limit = next == starts_.end() ? g_.length() : *next;
  for (const int type : {kLongEntry, kShortEntry}) {
    const Skim r = g_.skim_as(at, type);
    if (!r.ok() || r.end > limit) {
      continue;
    }
    if (r.end == limit || chain_lands(r.end)) {
      return r.end;
    }
  }
  return std::nullopt;
}

// Reach::all: where the walk goes on behind a section that could not be read, short of the next
// file start: behind a short entry that runs over its own long entries, at the first of them;
// behind a damaged type byte where the section ends; else where sections begin again.
std::optional<std::int64_t> SalvageWalk::go_on_after(std::int64_t at, const Tried& t) {
  if (reach_ != Reach::all) {
    return std::nullopt;
  }
  if (t.why == Why::swallows || t.why == Why::overruns) {
    return t.other;
  }
  if (const auto e = step_over(at, t)) {
    return e;
  }
  if (t.why == Why::type || t.why == Why::menu || t.why == Why::crosses || t.why == Why::cut) {
    return resync(at);
  }
  return std::nullopt;
}

// The first offset behind `from`, within one section's reach, short of the next file start and
// of `upto`, from which sections follow one another exactly up to a file start or the end of the
// database.
std::optional<std::int64_t> SalvageWalk::resync(std::int64_t from, std::int64_t upto) {
  const auto next = std::upper_bound(starts_.begin(), starts_.end(), from);
  const std::int64_t limit = next == starts_.end() ? g_.length() : *next;
  const std::int64_t stop = std::min({limit, from + kResyncReach, upto});
  for (std::int64_t p = from + 1; p < stop && resync_reads_ < kMaxResyncReads; ++p) {
    if (g_.entry_type_at(p) && g_.min_end_at(p) <= limit && chain_lands(p)) {
      return p;
    }
  }
  return std::nullopt;
}

// Whether the sections read one after another from p end exactly at a file start or at the end
// of the database, none of them running over a readable file start.
bool SalvageWalk::chain_lands(std::int64_t p) {
  std::vector<std::int64_t> path;
  bool lands = false;
  for (std::int64_t q = p;;) {
    if (const auto it = lands_.find(q); it != lands_.end()) {
      lands = it->second;
      break;
    }
    if (q == g_.length() || (q != p && std::binary_search(starts_.begin(), starts_.end(), q))) {
      lands = true;
      break;
    }
    if (q > g_.length() || ++resync_reads_ > kMaxResyncReads || g_.min_end_at(q) > g_.length()) {
      break;
    }
    const Skim r = g_.skim_at(q);
    Tried t = tried_from(r);
    if (!t.ok()) {
      break;
    }
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), q);
    if (next != starts_.end() && *next < r.end) {
      break;
    }
    path.push_back(q);
    q = r.end;
  }
  for (const std::int64_t q : path) {
    lands_[q] = lands;
  }
  lands_[p] = lands;
  return lands;
}

// The targets of a section read: its lines' and its see-also titles'.
void SalvageWalk::collect(const Skim& r) {
  for (const std::int32_t t : r.is_short ? r.targets : r.seealso) {
    if (t >= 0) {
      refs_.push_back(t);
    }
  }
}

// Whether the walk so far holds a section at t: looked for among the few that begin in t's
// 4 KiB, as the walk keeps them by 4 KiB as it goes.
bool SalvageWalk::walked(std::int32_t t) const {
  const auto b = static_cast<std::size_t>(t) >> kBucketBits;
  if (b >= bucket_first_.size()) {
    return false;
  }
  const std::size_t first = bucket_first_[b];
  const std::size_t end = b + 1 < bucket_first_.size() ? bucket_first_[b + 1] : walk_.size();
  // The walk ascends: counting those below t, without a branch per section, finds where t would
  // be.
  std::size_t below = 0;
  for (std::size_t k = first; k < end; ++k) {
    below += walk_[k] < t ? 1 : 0;
  }
  return first + below < end && walk_[first + below] == t;
}

void SalvageWalk::prefetch(std::span<const std::int32_t> targets) const {
  // The 4 KiB entries of the targets first; the walk's sections that they point to once those
  // have come in.
  const auto bucket = [&](std::int32_t t) -> const std::uint32_t* {
    const auto b = static_cast<std::size_t>(t) >> kBucketBits;
    return t >= 0 && b < bucket_first_.size() ? &bucket_first_[b] : nullptr;
  };
  for (const std::int32_t t : targets) {
    if (const std::uint32_t* b = bucket(t)) {
      __builtin_prefetch(b);
    }
  }
  for (const std::int32_t t : targets) {
    if (const std::uint32_t* b = bucket(t); b != nullptr && *b < walk_.size()) {
      __builtin_prefetch(walk_.data() + *b);
    }
  }
}

// The targets of a section of the walk. Most need no reading on their own, as the walk reads
// them anyway: a line's long entry is mostly the next section of the walk, and a see-also title
// mostly names a section that the walk has passed. Only the others are kept to be read.
void SalvageWalk::collect_walked(std::int64_t at, const Skim& r) {
  while (pending_at_ < pending_.size() && pending_[pending_at_] < at) {
    refs_.push_back(pending_[pending_at_++]);
  }
  if (pending_at_ < pending_.size() && pending_[pending_at_] == at) {
    ++pending_at_;
  }
  if (!r.is_short) {
    for (const std::int32_t t : r.seealso) {
      if (t >= 0 && !(t <= at && walked(t))) {
        refs_.push_back(t);
      }
    }
    return;
  }
  refs_.insert(refs_.end(), pending_.begin() + static_cast<std::ptrdiff_t>(pending_at_),
               pending_.end());
  pending_.clear();
  pending_at_ = 0;
  for (const std::int32_t t : r.targets) {
    if (t > at && (pending_.empty() || t > pending_.back())) {
      pending_.push_back(t);
    } else if (t >= 0) {
      refs_.push_back(t);
    }
  }
}

void SalvageWalk::walk() {
  std::int64_t at = g_.first_entry();
  std::int64_t after = -1;  // the section that the walk read just before, if any
  while (at < g_.length()) {
    const Skim r = g_.skim_at(at);
    Tried t = tried_from(r);
    check_taken(at, r, t);
    if (t.ok() && reach_ == Reach::all && r.end < g_.length() && !g_.skim_at(r.end).ok()) {
      // Nothing can be read behind it: when sections begin again inside it, its size is
      // damaged and it ran over them.
      if (const auto p = resync(at, r.end)) {
        t.why = Why::overruns;
        t.other = *p;
      }
    }
    if (t.ok()) {
      walk_.push_back(static_cast<std::int32_t>(at));
      // The walk ascends: each 4 KiB up to this section's begins with it, or behind it.
      for (const auto b = static_cast<std::size_t>(at) >> kBucketBits; bucket_first_.size() <= b;) {
        bucket_first_.push_back(static_cast<std::uint32_t>(walk_.size() - 1));
      }
      if (reach_ == Reach::all) {
        walk_end_.push_back(r.end);
        walk_short_.push_back(r.is_short);
      }
      collect_walked(at, r);
      if (r.is_short) {
        note_leaders(static_cast<std::int32_t>(at), r.targets);
        if (reach_ == Reach::all) {
          line_targets_ = r.targets;
        }
      }
      after = at;
      at = r.end;
      continue;
    }
    stray_[static_cast<std::int32_t>(at)] = -1;
    t.after = after;
    tried_[at] = t;
    if (const auto e = go_on_after(at, t)) {
      after = at;
      at = *e;
      continue;
    }
    after = -1;
    auto next = std::upper_bound(starts_.begin(), starts_.end(), at);
    if (t.why == Why::crosses) {
      next = std::lower_bound(starts_.begin(), starts_.end(), t.other);
    }
    if (next == starts_.end()) {
      break;
    }
    at = *next;
  }
  refs_.insert(refs_.end(), pending_.begin() + static_cast<std::ptrdiff_t>(pending_at_),
               pending_.end());
  pending_ = {};
  // The 4 KiB behind the walk's last section begin behind the walk.
  const std::size_t buckets = static_cast<std::size_t>(g_.length() >> kBucketBits) + 2;
  bucket_first_.resize(buckets, static_cast<std::uint32_t>(walk_.size()));
  std::sort(leaders_.begin(), leaders_.end(),
            [](const Leader& a, const Leader& b) { return a.target < b.target; });
  // Sections of no source file come first among the further sections.
  for (std::int32_t s : walk_) {
    const int f = file_of(s);
    if (f >= 0) {
      by_file_.push_back({f, s});
    } else {
      further_.push_back(s);
    }
  }
  nofile_count_ = further_.size();
  std::stable_sort(by_file_.begin(), by_file_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  file_empty_.assign(static_cast<std::size_t>(files_), true);
  for (const auto& [f, s] : by_file_) {
    file_empty_[static_cast<std::size_t>(f)] = false;
  }
}

bool SalvageWalk::in_taken(std::int64_t t) const {
  return std::binary_search(walk_.begin(), walk_.end(), t) || taken_.count(t) != 0;
}

// The section taken that holds t behind its first byte, if any.
std::optional<std::int64_t> SalvageWalk::inside_taken(std::int64_t t) const {
  auto w = std::upper_bound(walk_.begin(), walk_.end(), t);
  if (w != walk_.begin()) {
    --w;
    const std::size_t k = static_cast<std::size_t>(w - walk_.begin());
    if (*w < t && k < walk_end_.size() && walk_end_[k] > t) {
      return *w;
    }
  }
  auto s = taken_.upper_bound(t);
  if (s != taken_.begin()) {
    --s;
    if (s->first < t && s->second > t) {
      return s->first;
    }
  }
  return std::nullopt;
}

// The first section taken that begins after `from` and before `to`, if any.
std::optional<std::int64_t> SalvageWalk::taken_within(std::int64_t from, std::int64_t to) const {
  std::optional<std::int64_t> first;
  const auto w = std::upper_bound(walk_.begin(), walk_.end(), from);
  if (w != walk_.end() && *w < to) {
    first = *w;
  }
  const auto s = taken_.upper_bound(from);
  if (s != taken_.end() && s->first < to && (!first || s->first < *first)) {
    first = s->first;
  }
  return first;
}

void SalvageWalk::read_on_its_own(std::int32_t t) {
  const Skim r = g_.skim_at(t);
  Tried x = tried_from(r);
  check_taken(t, r, x);
  tried_[t] = x;
  if (x.ok()) {
    collect(r);
    if (reach_ == Reach::all) {
      taken_[t] = r.end;
      walk_on(r.end, t);
    }
  } else if (const auto e = go_on_after(t, x)) {
    walk_on(*e, t);
  }
}

// Reach::all: on from p behind a section read on its own, section by section, up to a section
// already read, the end of the database, or one that cannot be read.
void SalvageWalk::walk_on(std::int64_t p, std::int64_t after) {
  while (p < g_.length() && !in_taken(p) && tried_.count(p) == 0 && !inside_taken(p) &&
         tried_.size() < kMaxStray) {
    const Skim r = g_.skim_at(p);
    Tried x = tried_from(r);
    check_taken(p, r, x);
    x.after = after;
    tried_[p] = x;
    if (x.ok()) {
      collect(r);
      taken_[p] = r.end;
      after = p;
      p = r.end;
      continue;
    }
    const auto e = go_on_after(p, x);
    if (!e) {
      return;
    }
    after = p;
    p = *e;
  }
}

// Every target that a menu item, a line or a see-also title names and the walk did not reach is
// read on its own; so are the targets that those name in turn.
void SalvageWalk::resolve() {
  for (const Menu& m : g_.menus()) {
    for (const MenuItem& item : m.items) {
      if (item.target >= 0) {
        refs_.push_back(item.target);
      }
    }
  }
  std::vector<std::int32_t> todo;
  while (!refs_.empty()) {
    todo.swap(refs_);
    refs_.clear();
    std::sort(todo.begin(), todo.end());
    todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
    for (const std::int32_t t : todo) {
      if (std::binary_search(walk_.begin(), walk_.end(), t) || tried_.count(t) != 0) {
        continue;
      }
      if (tried_.size() >= kMaxStray) {
        refs_overflow_ = true;
        refs_.clear();
        break;
      }
      read_on_its_own(t);
    }
    todo.clear();
  }
}

bool SalvageWalk::readable(std::int64_t t) const {
  if (std::binary_search(walk_.begin(), walk_.end(), t)) {
    return true;
  }
  if (reach_ == Reach::all) {
    return taken_.count(t) != 0;
  }
  const auto it = tried_.find(t);
  return it != tried_.end() && it->second.ok();
}

int SalvageWalk::ext_file_of(std::int64_t t) const {
  const int f = file_at(t);
  return f < 0 ? file_count() : f;
}

// The files whose first section can be read place the sections: each goes into the file with
// the highest such start at or before it (of two files with one start, the later one, as a
// conversion places them). A start that cannot be read (a damaged menu target, one beyond the
// end) begins no range.
void SalvageWalk::place_files() {
  places_.clear();
  for (int f = 0; f < file_count(); ++f) {
    const std::int64_t a = addr_[static_cast<std::size_t>(f)];
    if (readable(a)) {
      places_.push_back({a, f});
    }
  }
  std::sort(places_.begin(), places_.end());
}

int SalvageWalk::file_at(std::int64_t t) const {
  const auto it = std::upper_bound(places_.begin(), places_.end(),
                                   std::make_pair(t, std::numeric_limits<int>::max()));
  return it == places_.begin() ? -1 : std::prev(it)->second;
}

// Behind the point where the scan stopped, a line that leads beyond its own file's range to a
// readable section behind every file start begins an additional file, as the scan would have
// found it.
void SalvageWalk::extend_files() {
  addr_ = table_.addr;
  if (addr_.empty()) {
    addr_.push_back(g_.length());
  }
  menu_files_ = std::clamp(table_.menu_file_count, 0, static_cast<int>(addr_.size()) - 1);
  place_files();
  if (table_.scan_error == 0) {
    return;
  }
  std::vector<std::int64_t> shorts;
  for (const std::int32_t s : walk_) {
    shorts.push_back(s);
  }
  for (const auto& [t, x] : tried_) {
    if (x.ok() && (reach_ == Reach::shown || taken_.count(t) != 0)) {
      shorts.push_back(t);
    }
  }
  std::sort(shorts.begin(), shorts.end());
  for (const std::int64_t s : shorts) {
    const Skim r = g_.skim_at(s);
    if (!r.ok() || !r.is_short || file_at(s) < 0) {
      continue;
    }
    for (const std::int32_t t : r.targets) {
      const auto next =
          std::upper_bound(places_.begin(), places_.end(),
                           std::make_pair(std::int64_t{s}, std::numeric_limits<int>::max()));
      const std::int64_t range_end = next == places_.end() ? g_.length() : next->first;
      if (t >= range_end && t > places_.back().first && t < g_.length() && readable(t)) {
        addr_.insert(addr_.end() - 1, t);
        place_files();
      }
    }
  }
}

void SalvageWalk::take_parts() {
  for (std::size_t k = 0; k < walk_.size(); ++k) {
    const std::int32_t s = walk_[k];
    parts_.push_back({s, walk_end_[k], walk_short_[k], ext_file_of(s)});
  }
  for (const auto& [t, end] : taken_) {
    parts_.push_back({static_cast<std::int32_t>(t), end, tried_.at(t).is_short, ext_file_of(t)});
  }
  std::sort(parts_.begin(), parts_.end(),
            [](const Part& a, const Part& b) { return a.offset < b.offset; });
  const int n = file_count();
  written_.assign(static_cast<std::size_t>(n) + 1, false);
  for (const Part& p : parts_) {
    written_[static_cast<std::size_t>(p.file)] = true;
  }
  // A range that is empty in the table, as two lines that lead to the same start make one in a
  // sound guide, is written empty, as the conversion writes it.
  for (int f = 0; f < n; ++f) {
    const std::int64_t a = addr_[static_cast<std::size_t>(f)];
    if (a == addr_[static_cast<std::size_t>(f) + 1] && a >= kHeaderBytes && a <= g_.length()) {
      written_[static_cast<std::size_t>(f)] = true;
    }
  }
}

const Part* SalvageWalk::part_at(std::int64_t offset) const {
  const auto it = std::lower_bound(parts_.begin(), parts_.end(), offset,
                                   [](const Part& p, std::int64_t o) { return p.offset < o; });
  return it != parts_.end() && it->offset == offset ? &*it : nullptr;
}

std::span<const LineLink> SalvageWalk::links_of(std::int32_t short_offset) const {
  const auto it = links_.find(short_offset);
  if (it == links_.end()) {
    return {};
  }
  return it->second;
}

// Where each line of each short part leads, in file order as the sources are written: to the
// long entry at its target when that lies behind it in its own file and no line before took it
// (it is then written behind the line), else to the start of a written file ("!file:"). A line
// whose target can be read but is neither is a lost link.
void SalvageWalk::link_lines() {
  std::vector<const Part*> order;
  for (const Part& p : parts_) {
    order.push_back(&p);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const Part* a, const Part* b) { return a->file < b->file; });
  std::vector<std::int64_t> first_part(static_cast<std::size_t>(file_count()) + 1, -1);
  for (const Part* p : order) {
    auto& first = first_part[static_cast<std::size_t>(p->file)];
    if (first < 0) {
      first = p->offset;
    }
  }
  std::unordered_set<std::int32_t>& taken_by_line = behind_line_;
  for (const Part* p : order) {
    if (!p->is_short) {
      continue;
    }
    const Skim r = g_.skim_at(p->offset);
    std::vector<LineLink> links(r.targets.size());
    for (std::size_t m = 0; m < r.targets.size(); ++m) {
      const std::int32_t t = r.targets[m];
      const Part* to = t >= 0 ? part_at(t) : nullptr;
      if (to == nullptr) {
        continue;  // no target, or one that cannot be read: listed where it lies
      }
      if (!to->is_short && to->file == p->file && t > p->offset && taken_by_line.count(t) == 0) {
        links[m] = {LineLink::entry, t};
        taken_by_line.insert(t);
        continue;
      }
      if (first_part[static_cast<std::size_t>(to->file)] == t) {
        links[m] = {LineLink::file, to->file};
        continue;
      }
      lost_links_.try_emplace(t, p->offset, static_cast<std::int32_t>(m));
    }
    links_[p->offset] = std::move(links);
  }
}

// ---------------------------------------------------------------------------------------------
// The list of lost parts.

std::string SalvageWalk::file_name(int f) const {
  return make_fn(base_, f);
}

// Where a section lies, for the words: " in GUID_001", or " at byte N" for one of no file.
std::string SalvageWalk::where(std::int64_t section) const {
  const int f = file_at(section);
  if (f < 0) {
    return " at byte " + number(section);
  }
  return " in " + file_name(f);
}

std::string SalvageWalk::line_words(std::int32_t section, std::int32_t line) const {
  const ReadResult r = g_.read_at(section);
  if (r.ok() && r.section.is_short() &&
      static_cast<std::size_t>(line) < r.section.short_entry().lines.size()) {
    const std::string text =
        quoted(r.section.short_entry().lines[static_cast<std::size_t>(line)].text);
    if (text.size() > 2) {
      return "line " + text + where(section);
    }
  }
  return "line " + number(line + 1) + " of the short entry at byte " + number(section) +
         where(section);
}

std::string SalvageWalk::title_words(std::int32_t section, std::int64_t target) const {
  const ReadResult r = g_.read_at(section);
  if (r.ok() && !r.section.is_short()) {
    for (const SeeAlso& s : r.section.long_entry().seealso) {
      if (s.target && *s.target == target) {
        return "see-also title " + quoted(s.title) + where(section);
      }
    }
  }
  return "a see-also title of the long entry at byte " + number(section);
}

std::string SalvageWalk::item_words(long item) const {
  long k = item;
  for (const Menu& m : g_.menus()) {
    if (k < static_cast<long>(m.items.size())) {
      const std::string prompt = quoted(m.items[static_cast<std::size_t>(k)].prompt);
      if (prompt.size() > 2) {
        return "menu item " + prompt;
      }
      break;
    }
    k -= static_cast<long>(m.items.size());
  }
  return "menu item " + number(item + 1);
}

// What opens file f: its menu item, or the first line that leads to it.
std::string SalvageWalk::opener_words(int f, const Leads* leads) const {
  if (f < menu_files_) {
    return ", which " + item_words(f) + " opens,";
  }
  if (leads != nullptr && leads->line_section >= 0) {
    return ", which " + line_words(leads->line_section, leads->line) + " opens,";
  }
  return "";
}

// What was at a lost offset, by what leads to it.
std::string SalvageWalk::what_words(std::int64_t t, const Tried* tried, const Leads* leads) const {
  for (int f = 0; f < file_count(); ++f) {
    if (addr_[static_cast<std::size_t>(f)] == t) {
      return "the first section of source file " + file_name(f) + opener_words(f, leads);
    }
  }
  if (leads != nullptr && leads->line_section >= 0) {
    const int f = file_at(leads->line_section);
    if (f >= 0 && f < file_count() && t >= addr_[static_cast<std::size_t>(f) + 1]) {
      return "the additional file that " + line_words(leads->line_section, leads->line) + " opens";
    }
    return "the long entry of " + line_words(leads->line_section, leads->line);
  }
  if (leads != nullptr && leads->title_section >= 0) {
    return "the entry that " + title_words(leads->title_section, t) + " names";
  }
  if (tried != nullptr && tried->after >= 0) {
    const Part* p = reach_ == Reach::all ? part_at(tried->after) : nullptr;
    bool is_short = p != nullptr && p->is_short;
    bool known = p != nullptr;
    if (p == nullptr && readable(tried->after)) {
      is_short = g_.skim_at(tried->after).is_short;
      known = true;
    }
    if (!known) {
      return "the section after the damaged section at byte " + number(tried->after);
    }
    return std::string("the section after the ") + (is_short ? "short" : "long") +
           " entry at byte " + number(tried->after) + where(tried->after);
  }
  if (leads != nullptr && leads->item >= 0) {
    return "the section that " + item_words(leads->item) + " opens";
  }
  if (t == g_.first_entry()) {
    return "the first entry section";
  }
  return "the section at byte " + number(t);
}

// Why an offset could not be read.
std::string SalvageWalk::why_words(std::int64_t t, const Tried& x) const {
  switch (x.why) {
    case Why::readable:
      break;
    case Why::outside:
      if (t < kHeaderBytes) {
        return "it points into the guide's header";
      }
      return "it lies beyond the end of the guide, which is " + bytes(g_.length()) + " long";
    case Why::menu:
      return t < g_.first_entry() ? "it points into the menus" : "a menu stands there";
    case Why::type:
      return "its type byte says " + number(x.type) + ", which is no section type";
    case Why::cut:
      return "its head says it runs " + bytes(x.end - g_.length()) + " past the end of the guide";
    case Why::read:
      return "the database could not be read there";
    case Why::crosses:
      return "its head says it runs " + bytes(x.end - x.other) + " into source file " +
             file_name(file_at(x.other));
    case Why::inside:
      return "it overlaps the section at byte " + number(x.other);
    case Why::overruns:
      return "its head says it runs over the sections that begin at byte " + number(x.other);
    case Why::swallows:
      return "its head says it runs over the long entry at byte " + number(x.other) +
             ", which a line leads to";
  }
  return "it cannot be read";
}

void SalvageWalk::tell_losses() {
  const std::int64_t length = g_.length();
  // What leads to each lost offset.
  std::unordered_map<std::int64_t, Leads> leads;
  for (const auto& [t, x] : tried_) {
    if (!x.ok()) {
      leads[t];
    }
  }
  for (int f = 0; f < file_count(); ++f) {
    const std::int64_t a = addr_[static_cast<std::size_t>(f)];
    if (reach_ == Reach::all && !written_[static_cast<std::size_t>(f)]) {
      leads[a];
    }
  }
  for (const auto& [t, line] : lost_links_) {
    leads[t];
  }
  if (!leads.empty()) {
    long item = 0;
    for (const Menu& m : g_.menus()) {
      for (const MenuItem& it : m.items) {
        if (auto l = leads.find(it.target); l != leads.end() && l->second.item < 0) {
          l->second.item = item;
        }
        ++item;
      }
    }
    std::vector<std::int64_t> sections(walk_.begin(), walk_.end());
    for (const auto& [t, x] : tried_) {
      if (x.ok() && (reach_ == Reach::shown || taken_.count(t) != 0)) {
        sections.push_back(t);
      }
    }
    std::sort(sections.begin(), sections.end());
    for (const std::int64_t s : sections) {
      const Skim r = g_.skim_at(s);
      if (!r.ok()) {
        continue;
      }
      const auto& targets = r.is_short ? r.targets : r.seealso;
      for (std::size_t k = 0; k < targets.size(); ++k) {
        const auto l = leads.find(targets[k]);
        if (l == leads.end()) {
          continue;
        }
        if (r.is_short && l->second.line_section < 0) {
          l->second.line_section = static_cast<std::int32_t>(s);
          l->second.line = static_cast<std::int32_t>(k);
        } else if (!r.is_short && l->second.title_section < 0) {
          l->second.title_section = static_cast<std::int32_t>(s);
        }
      }
    }
  }

  // A guide cut short: a file of the table starts at or beyond its end, or the section that the
  // walk read last runs past it.
  std::int64_t last_read = -1;  // the highest offset read walking on, with or without a fault
  if (!walk_.empty()) {
    last_read = walk_.back();
  }
  for (const auto& [t, x] : tried_) {
    if (t < length && (x.after >= 0 || std::binary_search(starts_.begin(), starts_.end(), t) ||
                       t == g_.first_entry())) {
      last_read = std::max(last_read, t);
    }
  }
  std::optional<std::int64_t> cut_at;  // the section the guide ends in
  std::int64_t needed = length;        // how far the guide went at least
  if (const auto it = tried_.find(last_read); it != tried_.end() && it->second.why == Why::cut) {
    cut_at = last_read;
    needed = it->second.end;
  }
  // A file that begins at the very end of a guide whose scan went through is an empty file,
  // which the conversion writes as such: nothing of it is lost.
  const auto empty_at_end = [&](std::int64_t a) { return a == length && table_.scan_error == 0; };
  for (int f = 0; f < file_count(); ++f) {
    const std::int64_t a = addr_[static_cast<std::size_t>(f)];
    if (a >= length && !empty_at_end(a)) {
      needed = std::max(needed, a + kSectionHeadBytes);
    }
  }
  // Menus that run past the end: their last targets were read from beyond it and mean nothing.
  const bool menus_cut = g_.first_entry() > length;
  const bool cut = needed > length || menus_cut;

  std::map<std::int64_t, std::string> words;
  if (menus_cut) {
    words[length] = std::string("the guide ends here, inside its ") +
                    (length < kHeaderBytes ? "header" : "menus") + " (the file was cut short)";
  } else if (cut) {
    const std::int64_t at = cut_at.value_or(length);
    // The file the guide ends in, and where it would end: by the starts of the table, readable
    // or not.
    const std::int64_t last = std::min(at, length - 1);
    int f = -1;
    std::int64_t end = std::numeric_limits<std::int64_t>::max();
    for (int k = 0; k < file_count(); ++k) {
      const std::int64_t a = addr_[static_cast<std::size_t>(k)];
      if (a <= last && (f < 0 || a >= addr_[static_cast<std::size_t>(f)])) {
        f = k;
      } else if (a > last) {
        end = std::min(end, a);
      }
    }
    std::string where_end;
    if (f >= 0 && end == length) {
      where_end = ", at the end of source file " + file_name(f);
    } else if (f >= 0 && end != std::numeric_limits<std::int64_t>::max()) {
      where_end = ", " + bytes(end - length) + " before the end of source file " + file_name(f);
    } else if (f >= 0 && !cut_at) {
      where_end = ", inside source file " + file_name(f);
    }
    const std::string cut_short =
        " (the file was cut short, by at least " + bytes(needed - length) + ")";
    if (cut_at) {
      const auto l = leads.find(at);
      words[at] = what_words(at, &tried_.at(at), l == leads.end() ? nullptr : &l->second) +
                  " is cut off: the guide ends " + bytes(length - at) + " into it" + where_end +
                  cut_short;
    } else {
      words[at] = "the guide ends here" + where_end + cut_short;
    }
  }
  for (const auto& [t, x] : tried_) {
    if (x.ok() || words.count(t) != 0) {
      continue;
    }
    const bool is_start = std::binary_search(starts_.begin(), starts_.end(), t);
    if (is_start && empty_at_end(t)) {
      continue;
    }
    if (cut && t >= length) {
      if (!is_start || menus_cut) {
        continue;  // lost with the end of the guide
      }
      const auto l = leads.find(t);
      int f = 0;
      while (addr_[static_cast<std::size_t>(f)] != t) {
        ++f;
      }
      words[t] = "source file " + file_name(f) +
                 opener_words(f, l == leads.end() ? nullptr : &l->second) +
                 " lies beyond the end of the guide";
      continue;
    }
    const auto l = leads.find(t);
    words[t] = what_words(t, &x, l == leads.end() ? nullptr : &l->second) + " could not be read (" +
               why_words(t, x) + ")";
  }
  for (const auto& [t, line] : lost_links_) {
    if (words.count(t) != 0) {
      continue;
    }
    const Part* to = part_at(t);
    std::string why;
    if (to->is_short) {
      why = "a short entry stands there, not a long entry";
    } else if (to->file == ext_file_of(line.first) && to->offset > line.first) {
      why = "another line already leads to that long entry";
    } else {
      why = "that long entry stands elsewhere in the sources";
    }
    words[t] =
        "the long entry of " + line_words(line.first, line.second) + " is missing (" + why + ")";
  }
  if (reach_ == Reach::all) {
    for (int f = 0; f < file_count(); ++f) {
      const std::int64_t a = addr_[static_cast<std::size_t>(f)];
      if (written_[static_cast<std::size_t>(f)] || words.count(a) != 0 || (cut && a >= length) ||
          empty_at_end(a)) {
        continue;
      }
      const auto l = leads.find(a);
      words[a] = "source file " + file_name(f) +
                 opener_words(f, l == leads.end() ? nullptr : &l->second) +
                 " holds no section that can be read";
    }
  }
  if (refs_overflow_) {
    words.emplace(length,
                  "too many references lead outside the sections in file order; the "
                  "rest of them were not read");
  }
  if (words.empty() && table_.scan_error != 0) {
    words[table_.error_byte] = "the conversion stops here with ERROR " + number(table_.scan_error) +
                               ", although every section could be read";
  }
  for (auto& [t, w] : words) {
    losses_.push_back({t, std::move(w)});
  }
}

// ---------------------------------------------------------------------------------------------
// The HTML edition's view: the walk's sections by file, and targets located as they are shown.

// Lines that lead out of their short entry's own file (to an additional file, mostly).
void SalvageWalk::note_leaders(std::int32_t offset, const std::vector<std::int32_t>& targets) {
  const int own = file_of(offset);
  for (std::size_t m = 0; m < targets.size(); ++m) {
    const std::int32_t t = targets[m];
    if (t >= 0 && file_of(t) != own && leaders_.size() < kMaxStray) {
      leaders_.push_back({t, offset, static_cast<std::int32_t>(m)});
    }
  }
}

std::span<const std::pair<int, std::int32_t>> SalvageWalk::sections_of(int f) const {
  const auto first = std::lower_bound(by_file_.begin(), by_file_.end(), f,
                                      [](const auto& e, int file) { return e.first < file; });
  auto last = first;
  while (last != by_file_.end() && last->first == f) {
    ++last;
  }
  return {first, last};
}

// The file table's file_of, with the range of the file found last kept when the table ascends
// (as a sound guide's does).
int SalvageWalk::file_of(std::int64_t t) {
  if (t >= file_lo_ && t < file_hi_) {
    return file_cached_;
  }
  const int f = table_.file_of(t);
  if (f >= 0 && table_ascends_) {
    file_cached_ = f;
    file_lo_ = table_.addr[static_cast<std::size_t>(f)];
    file_hi_ = f + 1 < files_ ? table_.addr[static_cast<std::size_t>(f) + 1]
                              : std::numeric_limits<std::int64_t>::max();
  }
  return f;
}

Place SalvageWalk::locate(std::optional<std::int32_t> target) {
  if (!target || *target < 0) {
    return {};
  }
  const std::int32_t t = *target;
  if (walked(t)) {
    const int f = file_of(t);
    if (f >= 0) {
      return {f, -1};
    }
    const auto k =
        std::lower_bound(further_.begin(),
                         further_.begin() + static_cast<std::ptrdiff_t>(nofile_count_), t) -
        further_.begin();
    return {-1, k};
  }
  if (auto it = stray_.find(t); it != stray_.end()) {
    return it->second < 0 ? Place{} : Place{-1, it->second};
  }
  if (stray_.size() >= kMaxStray) {
    if (!stray_overflow_) {
      stray_overflow_ = true;
      on_damage_(t,
                 "too many targets outside the sections in file order; from here on they are "
                 "shown as plain text");
    }
    return {};
  }
  // Read on its own when the walk was made; a target nobody named there is read now.
  bool ok = false;
  if (const auto it = tried_.find(t); it != tried_.end()) {
    ok = it->second.ok();
  } else {
    const ReadResult r = g_.read_at(t);
    ok = r.ok();
    if (!ok) {
      on_damage_(t, "the section that a reference leads to could not be read (" +
                        std::string(describe(r.fault)) + ")");
    }
  }
  if (!ok) {
    stray_[t] = -1;
    return {};
  }
  stray_[t] = static_cast<int>(further_.size());
  further_.push_back(t);
  return {-1, static_cast<std::int64_t>(further_.size()) - 1};
}

const Leader* SalvageWalk::leader_of(std::int64_t target) const {
  auto it = std::lower_bound(leaders_.begin(), leaders_.end(), target,
                             [](const Leader& l, std::int64_t t) { return l.target < t; });
  return it != leaders_.end() && it->target == target ? &*it : nullptr;
}

}  // namespace brevix::guide
