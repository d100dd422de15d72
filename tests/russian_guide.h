// A small Russian guide in code page 866, checked in as examples/RU.ng: what a guide written in
// another DOS code page than 437 looks like.
#pragma once

#include <string>
#include <string_view>

#include "guide_builder.h"

namespace brevix::build {

// Russian text in code page 866 (А to П at 0x80, а to п at 0xA0, р to я at 0xE0, Ё and ё at
// 0xF0 and 0xF1); ASCII stays as it is.
std::string cp866(std::u16string_view text);

void make_russian_guide(GuideBuilder& g);
Bytes russian_guide();

}  // namespace brevix::build
