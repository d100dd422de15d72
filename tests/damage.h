// Damage as a damaged copy of a guide shows it: the guide cut anywhere, one field that the
// reader interprets changed (a type, a size or count, a target), a few bits flipped, or one byte
// set to any value. The same seed always gives the same damage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "guide_builder.h"
#include "input/layout.h"

namespace brevix::build {

class DamageRng {
 public:
  explicit DamageRng(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 7) {}
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  long below(long n) { return static_cast<long>(next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t s_;
};

// Lays a field's value down as the database stores it.
inline void put_field(Bytes& db, const Field& f, long value) {
  for (int k = 0; k < f.width; ++k) {
    db[static_cast<std::size_t>(f.offset + k)] = static_cast<std::uint8_t>(
        ((static_cast<unsigned long>(value) >> (8 * k)) & 0xFF) ^ kCodeKey);
  }
}

// Damages db (with the fields its builder laid down) in one of the four ways, kind 0 to 3: a cut,
// a changed field, flipped bits, a byte set. Returns what was done, for messages.
inline std::string damage(Bytes& db, const std::vector<Field>& fields, DamageRng& rng, int kind) {
  const long length = static_cast<long>(db.size());
  const auto behind_header = [&] { return kHeaderBytes + rng.below(length - kHeaderBytes); };
  switch (kind) {
    case 0: {
      const long cut = behind_header();
      db.resize(static_cast<std::size_t>(cut));
      return "cut at " + std::to_string(cut);
    }
    case 1: {
      const Field& f =
          fields[static_cast<std::size_t>(rng.below(static_cast<long>(fields.size())))];
      long v = 0;
      switch (f.kind) {
        case Field::type:
          v = rng.below(4);
          break;
        case Field::number: {
          const long choices[] = {0,
                                  1,
                                  f.value - 1L,
                                  f.value + 1L,
                                  f.width == 1 ? 255 : 65535,
                                  rng.below(f.width == 1 ? 256 : 65536)};
          v = choices[rng.below(6)];
          break;
        }
        case Field::target: {
          const long choices[] = {-1, 0, 400, length - 1, length + 1000, rng.below(length)};
          v = choices[rng.below(6)];
          break;
        }
      }
      put_field(db, f, v);
      return "field at " + std::to_string(f.offset) + " set to " + std::to_string(v);
    }
    case 2: {
      std::string what = "bits flipped at";
      for (long n = 1 + rng.below(3); n > 0; --n) {
        const long at = behind_header();
        db[static_cast<std::size_t>(at)] ^= static_cast<std::uint8_t>(1u << rng.below(8));
        what += " " + std::to_string(at);
      }
      return what;
    }
    default: {
      const long at = behind_header();
      db[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(rng.below(256));
      return "byte " + std::to_string(at) + " set";
    }
  }
}

}  // namespace brevix::build
