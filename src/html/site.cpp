#include "html/site.h"

#include "guide/salvage_walk.h"
#include "html/assets.h"
#include "html/entry_pages.h"
#include "html/index_page.h"
#include "html/markup.h"
#include "html/page_plan.h"
#include "html/search_index.h"
#include "html/site_files.h"

namespace brevix::html {

namespace {

// Where every menu item leads; each item goes into the search index.
MenuLinks menu_links(PagePlan& plan, SearchIndex& index) {
  MenuLinks links;
  for (const auto& menu : plan.guide().menus()) {
    std::vector<Link> items;
    for (const auto& item : menu.items) {
      const Link l = plan.resolve(item.target);
      items.push_back(l);
      index.entry(item.prompt, l ? l.page : -1, l ? l.offset : 0);
    }
    links.push_back(std::move(items));
  }
  return links;
}

}  // namespace

SiteResult write_site(guide::Guide& g, const std::filesystem::path& dir, const SiteOptions& options,
                      const std::function<void(const Damage&)>& on_damage) {
  SiteResult result;
  DamageLog damage(on_damage);
  const FileTable table = g.file_table();
  guide::SalvageWalk walk(g, table, options.base, [&](std::int64_t offset, std::string why) {
    damage.add(offset, std::move(why));
  });
  PagePlan plan(g, table, walk, options.base);
  result.menus = static_cast<int>(g.menus().size());
  result.files = plan.files();
  result.sections = static_cast<long>(walk.section_count());

  SiteFiles files(dir, options.database);
  SearchIndex index;
  const auto failed = [&] {
    result.failed_path = files.failed_path();
    result.is_database = files.is_database();
    result.damage = damage.count();
    return result;
  };
  if (!index.open(files)) {
    return failed();
  }
  const MenuLinks links = menu_links(plan, index);
  EntryPages pages(plan, files, index, damage);
  for (int f = 0; f < plan.files() && files.ok(); ++f) {
    if (plan.has_page(f)) {
      pages.file_page(f);
    }
  }
  pages.extra_pages();
  if (!files.ok()) {
    return failed();
  }
  index.finish(files, plan);
  files.write_whole("style.css", kStyleSheet);
  search_page(files, plan);
  index_page(files, plan, links, damage, options.db_name);
  for (int p = 0; p < plan.page_count(); ++p) {
    result.pages += plan.has_page(p) ? 1 : 0;
  }
  result.written = files.ok();
  failed();
  return result;
}

}  // namespace brevix::html
