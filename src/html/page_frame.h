// What every page of a site has around its content: the head, a link that skips to the content
// (<main id="main">), the site header with the search box, the pager and the end.
#pragma once

#include <string>

#include "html/page_plan.h"

namespace brevix::html {

// The document's head and the site header; the title is the page's, before the guide's.
void page_top(std::string& out, const std::string& title, const PagePlan& plan);
// Links to the pages before and after page p, as far as they are known to be written, each
// named by its content with its file name beside; `end` for the pager below the content.
void pager(std::string& out, int p, PagePlan& plan, bool end);
void page_bottom(std::string& out);

}  // namespace brevix::html
