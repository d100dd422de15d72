/*
 * Decides whether a database can be a guide from its length and, when the boundary scan stopped at
 * its header check, from a silent salvage walk.
 */
#include "guide/recognize.h"

#include "guide/salvage_walk.h"
#include "input/layout.h"

namespace brevix::guide {

std::string why_not_a_guide(Guide& g, const FileTable& table) {
  if (g.length() == 0) {
    return "it is empty";
  }
  if (g.length() < kHeaderBytes) {
    return "it is " + std::to_string(g.length()) + (g.length() == 1 ? " byte" : " bytes") +
           " long, shorter than the " + std::to_string(kHeaderBytes) + "-byte header of a guide";
  }
  // Any other scan outcome, whether success or a later error, counts the file as a guide.
  if (table.scan_error != static_cast<int>(WalkStop::header_length)) {
    return {};
  }
  // The empty base name and the sink that drops every loss keep the walk quiet, and only its
  // section count is used.
  const SalvageWalk walk(g, table, "", [](std::int64_t, const std::string&) {});
  if (walk.section_count() > 0) {
    return {};
  }
  return "no section can be read behind its " + std::to_string(kHeaderBytes) + "-byte header";
}

}  // namespace brevix::guide
