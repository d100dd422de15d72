// The sample guide checked in as examples/DEMO.ng.
#pragma once

#include "guide_builder.h"

namespace brevix::build {

Bytes sample_guide();

}  // namespace brevix::build
