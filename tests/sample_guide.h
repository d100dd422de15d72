// The sample guide checked in as examples/DEMO.ng.
#pragma once

#include "guide_builder.h"

namespace brevix::build {

// Lays the sample guide down.
void make_sample(GuideBuilder& g);

Bytes sample_guide();

}  // namespace brevix::build
