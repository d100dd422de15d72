// Synthetic guides of any size, for throughput and memory measurements: many menus and files,
// short entries of many lines, additional files, long entries with space runs and see-also
// references across files. The same size and seed always give the same bytes.
#pragma once

#include <cstdint>

#include "guide_builder.h"

namespace brevix::build {

Bytes synthetic_guide(std::int64_t size, std::uint64_t seed);
// The same, with the fields the builder laid down, for tools that damage them.
Bytes synthetic_guide(std::int64_t size, std::uint64_t seed, std::vector<Field>& fields);

}  // namespace brevix::build
