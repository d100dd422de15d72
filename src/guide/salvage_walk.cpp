#include "guide/salvage_walk.h"

#include <algorithm>
#include <limits>

namespace brevix::guide {

namespace {

// Targets outside the sequential walk that are read on their own, at most; a guide damaged
// beyond that leads nowhere from further such targets. Bounds the memory a wrecked guide takes.
constexpr std::size_t kMaxStray = 200000;

}  // namespace

SalvageWalk::SalvageWalk(Guide& g, const FileTable& table, DamageSink on_damage)
    : g_(g), table_(table), on_damage_(std::move(on_damage)) {
  files_ = std::max(table_.file_count(), 0);
  table_ascends_ = std::is_sorted(table_.addr.begin(), table_.addr.end());
  walk();
}

void SalvageWalk::walk() {
  std::vector<std::int64_t> resume(table_.addr.begin(),
                                   table_.addr.empty() ? table_.addr.end() : table_.addr.end() - 1);
  std::sort(resume.begin(), resume.end());
  std::int64_t at = g_.first_entry();
  while (at < g_.length()) {
    const Skim r = g_.skim_at(at);
    if (r.ok()) {
      walk_.push_back(static_cast<std::int32_t>(at));
      if (r.is_short) {
        note_leaders(static_cast<std::int32_t>(at), r.targets);
      }
      at = r.end;
      continue;
    }
    stray_[static_cast<std::int32_t>(at)] = -1;
    on_damage_(at, describe(r.fault));
    auto next = std::upper_bound(resume.begin(), resume.end(), at);
    if (next == resume.end()) {
      break;
    }
    at = *next;
  }
  const std::size_t buckets = static_cast<std::size_t>(g_.length() >> kBucketBits) + 2;
  bucket_first_.resize(buckets);
  std::size_t k = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    while (k < walk_.size() && (static_cast<std::size_t>(walk_[k]) >> kBucketBits) < b) {
      ++k;
    }
    bucket_first_[b] = static_cast<std::uint32_t>(k);
  }
  std::sort(leaders_.begin(), leaders_.end(),
            [](const Leader& a, const Leader& b) { return a.target < b.target; });
  // Sections of no source file come first among the further sections.
  for (std::int32_t s : walk_) {
    if (table_.file_of(s) < 0) {
      further_.push_back(s);
    }
  }
  nofile_count_ = further_.size();
  for (std::int32_t s : walk_) {
    const int f = table_.file_of(s);
    if (f >= 0) {
      by_file_.push_back({f, s});
    }
  }
  std::stable_sort(by_file_.begin(), by_file_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  file_empty_.assign(static_cast<std::size_t>(files_), true);
  for (const auto& [f, s] : by_file_) {
    file_empty_[static_cast<std::size_t>(f)] = false;
  }
}

// Lines that lead out of their short entry's own file (to an additional file, mostly).
void SalvageWalk::note_leaders(std::int32_t offset, const std::vector<std::int32_t>& targets) {
  const int own = table_.file_of(offset);
  for (std::size_t m = 0; m < targets.size(); ++m) {
    const std::int32_t t = targets[m];
    if (t >= 0 && table_.file_of(t) != own && leaders_.size() < kMaxStray) {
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

// Whether a section of the walk begins at t: looked for among the few that begin in t's 4 KiB.
bool SalvageWalk::in_walk(std::int32_t t) {
  const auto b = static_cast<std::size_t>(t) >> kBucketBits;
  if (b + 1 >= bucket_first_.size()) {
    return false;
  }
  for (std::size_t k = bucket_first_[b]; k < bucket_first_[b + 1]; ++k) {
    if (walk_[k] == t) {
      return true;
    }
  }
  return false;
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
  if (in_walk(t)) {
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
  const ReadResult r = g_.read_at(t);
  if (!r.ok()) {
    stray_[t] = -1;
    on_damage_(t, std::string(describe(r.fault)) + " (a reference leads here)");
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
