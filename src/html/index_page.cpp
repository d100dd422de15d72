/*
 * Builds the guide's two entry pages in memory and writes each in one piece. index_page lays out,
 * in order, the title, the credits kept as the guide spaces them, one navigation landmark per menu
 * with a link for each item that leads somewhere, the list of pages the plan has, and a summary of
 * the damage log, between page_top and page_bottom. search_page puts the fixed search body into
 * the same frame. menu_links is read in step with the guide's menus and their items, so it needs
 * one row per menu and one entry per item.
 */
#include "html/index_page.h"

#include <algorithm>

#include "html/assets.h"
#include "html/glyphs.h"
#include "html/markup.h"
#include "html/page_frame.h"

namespace brevix::html {

using namespace std::string_view_literals;

void index_page(SiteFiles& files, PagePlan& plan, const MenuLinks& menu_links,
                const DamageLog& damage, const std::string& db_name) {
  std::string out;
  page_top(out, "", plan);
  out += "<main id=\"main\">\n<h1>" + plan.guide_title() + "</h1>\n";
  // The credits as the guide lays them out: monospace, spaces and blank lines kept, up to the
  // last line that holds anything.
  const auto& credits = plan.guide().credits();
  // Trailing lines that are empty or all spaces are dropped, since find_first_not_of gives npos
  // for both. With five credit lines whose last two are blank, shown becomes 3. When every line is
  // blank, no credits block is written at all.
  std::size_t shown = credits.size();
  while (shown > 0 && credits[shown - 1].find_first_not_of(' ') == std::string::npos) {
    --shown;
  }
  if (shown > 0) {
    out += "<pre class=\"credits\" tabindex=\"0\">"sv;
    for (std::size_t k = 0; k < shown; ++k) {
      // Line feeds go only between lines, so the block ends on the last shown line and not on an
      // empty one.
      if (k > 0) {
        out += '\n';
      }
      append_html(out, credits[k], plan.page());
    }
    out += "</pre>\n"sv;
  }
  std::vector<std::string> titles;
  for (std::size_t m = 0; m < plan.guide().menus().size(); ++m) {
    const auto& menu = plan.guide().menus()[m];
    const std::string mm = num(static_cast<long>(m));
    const std::string title = plan.menu_title(m);
    // Each menu is a landmark of its own name: a title that an earlier menu has too gets its
    // number.
    const bool repeated = std::find(titles.begin(), titles.end(), title) != titles.end();
    titles.push_back(title);
    out += "<nav class=\"menu\" id=\"m" + mm + "\" " +
           (repeated ? "aria-label=\"" + title + " (menu " + num(static_cast<long>(m + 1)) + ")\""
                     : "aria-labelledby=\"mh" + mm + "\"") +
           ">\n<h2 id=\"mh" + mm + "\">" + title + "</h2>\n<ul>\n";
    for (std::size_t k = 0; k < menu.items.size(); ++k) {
      const Link& l = menu_links[m][k];
      const std::string prompt = html_text(squeeze(menu.items[k].prompt), plan.page());
      out += "<li id=\"m" + mm + "-" + num(static_cast<long>(k)) + "\">";
      // A Link that tests false leads to no readable section, so the prompt is shown as plain text
      // with a note. An empty prompt inside a link becomes "(untitled)", so the link still has
      // text.
      if (l) {
        out += "<a href=\"" + plan.href(l, -1) + "\">" + (prompt.empty() ? "(untitled)" : prompt) +
               "</a>";
      } else {
        out += prompt + " <span class=\"note\">(leads to no readable section)</span>";
      }
      out += "</li>\n"sv;
    }
    out += "</ul>\n</nav>\n"sv;
  }
  out += "<nav class=\"files\" aria-labelledby=\"ph\">\n<h2 id=\"ph\">Pages</h2>\n<ol>\n"sv;
  // Page numbers the plan has no page for are skipped.
  for (int p = 0; p < plan.page_count(); ++p) {
    if (!plan.has_page(p)) {
      continue;
    }
    out += "<li><a href=\"" + url(plan.page_name(p)) + "\">" + plan.content_label(p) +
           "</a> <span class=\"name\">" + file_name_html(plan.page_label(p)) + "</span></li>\n";
  }
  out += "</ol>\n</nav>\n"sv;
  // count() can be larger than the listed entries. With 12 parts and 10 listed, ten items are
  // shown and then "and 2 more".
  if (damage.count() > 0) {
    out += "<section class=\"damage\" aria-labelledby=\"dh\">\n<h2 id=\"dh\">Damage</h2>\n<p>" +
           num(damage.count()) + (damage.count() == 1 ? " part" : " parts") +
           " of the database could not be read; the rest of the guide is shown.</p>\n<ul>\n";
    for (const Damage& d : damage.listed()) {
      out += "<li>byte " + num(d.offset) + ": ";
      append_html(out, d.why, plan.page());
      out += "</li>\n"sv;
    }
    if (damage.count() > static_cast<long>(damage.listed().size())) {
      out += "<li>and " + num(damage.count() - static_cast<long>(damage.listed().size())) +
             " more</li>\n";
    }
    out += "</ul>\n</section>\n"sv;
  }
  out += "</main>\n<footer>\n<p class=\"made\">Made from <code>"sv;
  out += file_name_html(db_name);
  out += "</code> by brevix-html.</p>\n</footer>\n"sv;
  page_bottom(out);
  files.write_whole("index.html", out);
}

// Uses the same frame as the other pages, titled Search. Its body is the fixed kSearchBody.
void search_page(SiteFiles& files, const PagePlan& plan) {
  std::string out;
  page_top(out, "Search", plan);
  out += kSearchBody;
  page_bottom(out);
  files.write_whole("search.html", out);
}

}  // namespace brevix::html
