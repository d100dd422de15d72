// The sample guide checked in as examples/DEMO.ng.
#pragma once

#include "guide_builder.h"

namespace brevix::build {

// Lays the sample guide down.
void make_sample(GuideBuilder& g);

Bytes sample_guide();

// A small guide with a short entry line of each kind (no target, its long entry in the range, an
// additional file, a space run) and see-also blocks of counts 2 and 0.
void make_lines_guide(GuideBuilder& g);

// A guide of code page 437 art: credits drawn in a box, and a long entry of rows of full blocks,
// half blocks and a double-lined box, reached from a menu item through a short entry.
void make_art_guide(GuideBuilder& g);

}  // namespace brevix::build
