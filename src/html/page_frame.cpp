/*
 * Builds the parts shared by each page of a guide's site into a caller's string buffer: page_top
 * writes the head and the site header, pager writes the navigation around the content, and
 * page_bottom closes the document. Everything page-specific comes from the PagePlan: the language,
 * the guide's title, whether the guide sits in a library, and the neighbouring pages' names and
 * labels. The output is a complete document only when page_top comes first and page_bottom last,
 * with the content and pagers between them.
 */
#include "html/page_frame.h"

#include "html/assets.h"
#include "html/glyphs.h"
#include "html/markup.h"

namespace brevix::html {

using namespace std::string_view_literals;

void page_top(std::string& out, const std::string& title, const PagePlan& plan) {
  const std::string guide_title = plan.guide_title();
  out += "<!DOCTYPE html>\n<html lang=\"" + plan.lang() + "\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"sv;
  // An empty page title leaves only the guide's title, with no separator before it.
  out += "<title>" + title + (title.empty() ? "" : " \xE2\x80\x93 ") + guide_title + "</title>\n";
  out += "<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n"sv;
  out += "<a class=\"skip\" href=\"#main\">Skip to the content</a>\n"sv;
  // A guide of a library: the way back to the library before the guide's title.
  out += plan.in_library()
             ? "<header class=\"site\">\n<p class=\"guide\"><a href=\"../index.html\">Library</a> "
               "\xE2\x80\xBA <a href=\"index.html\">"sv
             : "<header class=\"site\">\n<p class=\"guide\"><a href=\"index.html\">"sv;
  // guide_title() already returns escaped HTML (or a fixed fallback), so it is appended as is.
  out += guide_title + "</a></p>\n";
  out += kSearchForm;
  out += "</header>\n"sv;
}

void pager(std::string& out, int p, PagePlan& plan, bool end) {
  // The pager above the content and the one below it are told apart by their names.
  out += end ? "<nav class=\"pager\" aria-label=\"Pages (end of page)\">\n<ul>\n"sv
             : "<nav class=\"pager\" aria-label=\"Pages\">\n<ul>\n"sv;
  // prev_page skips pages that has_page rejects, so a gap left by an empty file is jumped over; -1
  // on the first page leaves out the link.
  if (const int prev = plan.prev_page(p); prev >= 0) {
    // Each part is escaped its own way: the href is url-encoded, content_label is already HTML,
    // and the file name goes through file_name_html.
    out += "<li><a rel=\"prev\" href=\"" + url(plan.page_name(prev)) + "\">\xE2\x80\xB9 " +
           plan.content_label(prev) + " <span class=\"name\">" +
           file_name_html(plan.page_label(prev)) + "</span></a></li>\n";
  }
  out += "<li><a href=\"index.html\">Contents</a></li>\n"sv;
  if (const int next = plan.next_page(p); next >= 0) {
    out += "<li class=\"next\"><a rel=\"next\" href=\"" + url(plan.page_name(next)) + "\">" +
           plan.content_label(next) + " <span class=\"name\">" +
           file_name_html(plan.page_label(next)) + "</span> \xE2\x80\xBA</a></li>\n";
  }
  out += "</ul>\n</nav>\n"sv;
}

void page_bottom(std::string& out) {
  out += "</body>\n</html>\n"sv;
}

}  // namespace brevix::html
