// The pages that show the guide's sections: one page per source file, in file order, and the
// pages of further sections. Short entries are monospace blocks whose lines link to their
// entries; long entries keep their columns and link to their see-also titles, up to the line
// that leads to them and on to that line's neighbours. Every line that holds anything has an
// id, l<section>-<line>, that search results open (a long entry's see-also titles count on
// behind its text lines); every entry has a heading, its leading line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/out_file.h"
#include "guide/guide.h"
#include "html/damage_log.h"
#include "html/page_plan.h"
#include "html/page_writer.h"
#include "html/site_files.h"

namespace brevix::html {

class EntryPages {
 public:
  EntryPages(PagePlan& plan, SiteFiles& files, DamageLog& damage)
      : plan_(plan), g_(plan.guide()), files_(files), damage_(damage), page_(files) {}

  // The page of source file f.
  void file_page(int f);
  // The pages of further sections, a hundred sections a page.
  void extra_pages();

 private:
  // The latest short entry of the page being written, whose lines lead to the long entries
  // behind it.
  struct ShortContext {
    std::int64_t offset = -1;
    int page = -1;
    std::vector<guide::ShortLine> lines;
    std::vector<std::string> labels;  // each line's words, escaped, once asked for
    std::vector<Link> links;          // where each line leads, as its page shows it
    std::size_t cursor = 0;           // the line after the one that led to the last long entry
  };

  std::string leader_link(const guide::Leader& l, int from_page);
  void section(std::int64_t offset, int page);
  void heading(std::string_view leading, std::int64_t offset, std::string& out);
  void short_entry(const guide::Section& s, int page, std::string& out);
  void long_entry(std::int64_t offset, int page);
  void steps(std::int64_t offset, int page, std::string& out);

  PagePlan& plan_;
  guide::Guide& g_;
  SiteFiles& files_;
  DamageLog& damage_;

  ShortContext ctx_;
  ShortContext foreign_;       // the latest short entry of another page that led to a long entry
  PageWriter page_;            // the page being written, handed over to be written beside the next
  guide::ReadResult current_;  // the short entry being written, read into again and again
  guide::LongEntry seealso_;   // the see-also block of the long entry being written
  std::vector<std::int32_t> seealso_targets_;  // where its titles lead, to be fetched early
  std::vector<Link> line_links_;  // where the lines of the short entry being written lead
  std::string out_;               // one section's markup, its buffer kept
  std::string text_;         // a long entry's text as written: the front, up to the writer's size
  std::string line_prefix_;  // l<offset>-, the start of the ids of a long entry's lines
  std::string first_line_;   // a long entry's leading line, for its heading
};

}  // namespace brevix::html
