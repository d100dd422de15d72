// The parts of a guide that could not be read: each told as soon as it is found, counted, and
// the first thousand kept for index.html.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brevix::html {

// A part of the database that could not be read, for people.
struct Damage {
  std::int64_t offset;
  std::string why;
};

class DamageLog {
 public:
  // Damaged parts listed on index.html, at most (standard error gets all of them).
  static constexpr std::size_t kMaxListed = 1000;

  explicit DamageLog(const std::function<void(const Damage&)>& on_damage) : on_damage_(on_damage) {}

  void add(std::int64_t offset, std::string why) {
    Damage d{offset, std::move(why)};
    on_damage_(d);
    ++count_;
    if (listed_.size() < kMaxListed) {
      listed_.push_back(std::move(d));
    }
  }
  long count() const { return count_; }
  const std::vector<Damage>& listed() const { return listed_; }

 private:
  const std::function<void(const Damage&)>& on_damage_;
  long count_ = 0;
  std::vector<Damage> listed_;
};

}  // namespace brevix::html
