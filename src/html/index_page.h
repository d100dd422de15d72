// index.html (the title, the credits, every menu with its items, the list of pages and what
// could not be read) and search.html.
#pragma once

#include <string>
#include <vector>

#include "html/damage_log.h"
#include "html/page_plan.h"
#include "html/site_files.h"

namespace brevix::html {

// Where each item of each menu leads, menu by menu.
using MenuLinks = std::vector<std::vector<Link>>;

void index_page(SiteFiles& files, PagePlan& plan, const MenuLinks& menu_links,
                const DamageLog& damage, const std::string& db_name);
void search_page(SiteFiles& files, const PagePlan& plan);

}  // namespace brevix::html
