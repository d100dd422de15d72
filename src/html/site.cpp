#include "html/site.h"

#include "guide/recognize.h"
#include "guide/salvage_walk.h"
#include "html/assets.h"
#include "html/background.h"
#include "html/entry_pages.h"
#include "html/index_page.h"
#include "html/markup.h"
#include "html/page_plan.h"
#include "html/search_index.h"
#include "html/site_files.h"

namespace brevix::html {

namespace {

// Where every menu item leads.
MenuLinks menu_links(PagePlan& plan) {
  MenuLinks links;
  for (const auto& menu : plan.guide().menus()) {
    std::vector<Link> items;
    for (const auto& item : menu.items) {
      items.push_back(plan.resolve(item.target));
    }
    links.push_back(std::move(items));
  }
  return links;
}

}  // namespace

SiteResult write_site(guide::Guide& g, SiteFiles& files, const SiteOptions& options,
                      const std::function<void(const Damage&)>& on_damage) {
  SiteResult result;
  const FileTable table = g.file_table();
  result.not_a_guide = guide::why_not_a_guide(g, table);
  if (!result.not_a_guide.empty()) {
    return result;
  }
  DamageLog damage(on_damage);
  // The search index is written beside the walk and the pages, reading the guide with readers
  // of its own: it begins with the file table while the walk goes on, takes the plan once it is
  // made, and the pages of further sections once the pages are written, when they are all
  // known. The walk and the plan outlive it.
  std::optional<guide::SalvageWalk> walk;
  std::optional<PagePlan> plan;
  std::optional<guide::Guide> index_guide = g.another();
  Gate plan_made;
  Gate pages_written;
  bool index_written = false;
  Background indexer([&] {
    if (index_guide) {
      index_written = write_search_index(
          *index_guide, table, *options.code_page, [&] { return plan_made.is_open(); },
          [&]() -> const PagePlan* {
            plan_made.wait();
            return plan ? &*plan : nullptr;
          },
          files, [&] { pages_written.wait(); }, options.index_memory);
    } else {
      files.fail("cannot read the database again for the search index");
    }
  });
  // Should anything below end write_site early, the index is let go on to its end.
  struct OpenAtExit {
    Gate& plan;
    Gate& pages;
    ~OpenAtExit() {
      plan.open();
      pages.open();
    }
  } open_at_exit{plan_made, pages_written};
  walk.emplace(g, table, options.base,
               [&](std::int64_t offset, std::string why) { damage.add(offset, std::move(why)); });
  plan.emplace(g, table, *walk, options.base, *options.code_page, options.lang);
  plan->set_in_library(options.in_library);
  plan_made.open();
  result.menus = static_cast<int>(g.menus().size());
  result.files = plan->files();
  result.sections = static_cast<long>(walk->section_count());

  const auto failed = [&] {
    result.damage = damage.count();
    return result;
  };
  const MenuLinks links = menu_links(*plan);
  {
    EntryPages pages(*plan, files, damage);
    for (int f = 0; f < plan->files() && files.ok(); ++f) {
      if (plan->has_page(f)) {
        pages.file_page(f);
      }
    }
    if (files.ok()) {
      pages.extra_pages();
    }
  }
  pages_written.open();
  indexer.join();
  if (!files.ok() || !index_written) {
    return failed();
  }
  files.write_whole("style.css", kStyleSheet);
  files.write_whole("search.js", search_script());
  search_page(files, *plan);
  index_page(files, *plan, links, damage, options.db_name);
  for (int p = 0; p < plan->page_count(); ++p) {
    result.pages += plan->has_page(p) ? 1 : 0;
  }
  result.written = files.ok();
  failed();
  return result;
}

}  // namespace brevix::html
