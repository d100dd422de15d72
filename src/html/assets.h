// The fixed parts of the site: the one stylesheet, the search form that every page carries and
// the body of the search page with its script. Nothing here is fetched from anywhere.
#pragma once

#include <string_view>

namespace brevix::html {

inline constexpr std::string_view kStyleSheet =
    R"css(/* brevix-html: one stylesheet for the whole site. */
:root {
  color-scheme: light dark;
  --bg: #fdfdfb;
  --fg: #1d1d1f;
  --muted: #5c5c66;
  --link: #0645ad;
  --visited: #5a3696;
  --panel: #f1f0ea;
  --rule: #d6d4cb;
  --mark: #fff3b0;
  --damage: #8a1c1c;
}
@media (prefers-color-scheme: dark) {
  :root {
    --bg: #16171a;
    --fg: #e6e6e3;
    --muted: #a2a2ab;
    --link: #8ab4f8;
    --visited: #c5a5f5;
    --panel: #202227;
    --rule: #3a3d44;
    --mark: #4a4320;
    --damage: #ff9b9b;
  }
}
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body {
  margin: 0 auto;
  max-width: 62rem;
  padding: 0 1rem 2rem;
  background: var(--bg);
  color: var(--fg);
  font: 1rem/1.5 system-ui, -apple-system, "Segoe UI", Roboto, "Noto Sans", sans-serif;
}
a { color: var(--link); }
a:visited { color: var(--visited); }
a:focus-visible, button:focus-visible, input:focus-visible {
  outline: 2px solid var(--link);
  outline-offset: 2px;
}
header.site {
  display: flex;
  flex-wrap: wrap;
  align-items: center;
  justify-content: space-between;
  gap: 0.5rem 1rem;
  padding: 0.75rem 0;
  border-bottom: 1px solid var(--rule);
}
header.site .guide { margin: 0; font-weight: 600; }
header.site .guide a { color: var(--fg); text-decoration: none; }
form.search { display: flex; gap: 0.25rem; flex: 1 1 16rem; max-width: 24rem; }
form.search input {
  flex: 1;
  min-width: 0;
  padding: 0.35rem 0.5rem;
  font: inherit;
  color: var(--fg);
  background: var(--bg);
  border: 1px solid var(--rule);
  border-radius: 4px;
}
form.search button {
  padding: 0.35rem 0.75rem;
  font: inherit;
  color: var(--fg);
  background: var(--panel);
  border: 1px solid var(--rule);
  border-radius: 4px;
  cursor: pointer;
}
h1 { font-size: 1.6rem; line-height: 1.25; margin: 1rem 0 0.25rem; }
h2 { font-size: 1.15rem; margin: 1.25rem 0 0.5rem; }
.file, .note, .where, .made { color: var(--muted); }
.file { margin-top: 0; }
nav ul, nav ol { padding-left: 1.25rem; }
nav.pager ul, nav.trail ol, nav.steps ul {
  display: flex;
  flex-wrap: wrap;
  gap: 0.25rem 1rem;
  list-style: none;
  padding: 0;
  margin: 0.5rem 0;
}
nav.pager li.next { margin-left: auto; }
nav.trail li + li::before { content: "\203A"; margin-right: 0.5rem; color: var(--muted); }
nav.menu ul, nav.files ol { columns: 18rem auto; column-gap: 2rem; }
nav.menu li, nav.files li { break-inside: avoid; }
.credits { color: var(--muted); }
section.entry {
  margin: 1rem 0;
  padding: 0.5rem 0.75rem;
  background: var(--panel);
  border-left: 3px solid var(--rule);
  border-radius: 4px;
}
section.entry:target { border-left-color: var(--link); }
pre {
  margin: 0;
  overflow-x: auto;
  font: 0.95rem/1.35 ui-monospace, "Cascadia Mono", "DejaVu Sans Mono", Menlo, Consolas, monospace;
  white-space: pre;
  tab-size: 8;
}
pre a { text-decoration: none; }
pre a:hover, pre a:focus { text-decoration: underline; }
pre a:target { background: var(--mark); }
nav.steps { font-size: 0.9rem; }
nav.seealso h2 { font-size: 0.95rem; margin: 0.75rem 0 0.25rem; }
nav.seealso ul { display: flex; flex-wrap: wrap; gap: 0.25rem 1rem; list-style: none; padding: 0; margin: 0; }
section.damage { border-top: 2px solid var(--damage); margin-top: 2rem; }
section.damage h2 { color: var(--damage); }
footer { margin-top: 2rem; border-top: 1px solid var(--rule); }
ol.results li { margin: 0.25rem 0; }
@media (max-width: 40rem) {
  body { padding: 0 0.6rem 1.5rem; }
  pre { font-size: 0.8rem; }
  h1 { font-size: 1.35rem; }
}
@media print {
  :root { color-scheme: light; --bg: #fff; --fg: #000; --panel: #fff; --link: #000; --visited: #000; }
  body { max-width: none; padding: 0; font-size: 10.5pt; }
  form.search, nav.pager, nav.steps, footer nav { display: none; }
  header.site { border-bottom: 1px solid #000; }
  section.entry { break-inside: avoid; border-left: 0; padding: 0; }
  pre { white-space: pre-wrap; overflow: visible; }
  a { text-decoration: none; }
}
)css";

inline constexpr std::string_view kSearchForm =
    "<form class=\"search\" action=\"search.html\" method=\"get\" role=\"search\">\n"
    "<input type=\"search\" name=\"q\" id=\"q\" placeholder=\"Search the guide\" "
    "aria-label=\"Search the guide\">\n"
    "<button type=\"submit\">Search</button>\n"
    "</form>\n";

inline constexpr std::string_view kSearchBody = R"html(<main>
<h1>Search</h1>
<p id="status" role="status">Type a word into the search box above.</p>
<ol class="results" id="results"></ol>
</main>
<script src="search-index.js"></script>
<script>
(function () {
  "use strict";
  var params = new URLSearchParams(window.location.search);
  var query = (params.get("q") || "").trim();
  var status = document.getElementById("status");
  var list = document.getElementById("results");
  document.getElementById("q").value = query;
  if (!query) {
    return;
  }
  if (typeof brevixIndex === "undefined") {
    status.textContent = "The search index (search-index.js) is missing from this folder.";
    return;
  }
  var needle = query.toLowerCase();
  var limit = 1000;
  var found = 0;
  for (var k = 0; k < brevixIndex.length; k++) {
    var e = brevixIndex[k];
    if (e[0].toLowerCase().indexOf(needle) < 0) {
      continue;
    }
    found++;
    if (found > limit) {
      continue;
    }
    var li = document.createElement("li");
    var a = document.createElement("a");
    a.href = e[1] < 0 ? "index.html" : brevixPages[e[1]] + "#s" + e[2];
    a.textContent = e[0];
    li.appendChild(a);
    var where = document.createElement("span");
    where.className = "where";
    where.textContent = " \u2013 " + (e[1] < 0 ? "contents" : brevixPages[e[1]].replace(/\.html$/, ""));
    li.appendChild(where);
    list.appendChild(li);
  }
  status.textContent = (found === 0 ? "Nothing" : found === 1 ? "1 entry" : found + " entries") +
      " found for \u201c" + query + "\u201d" + (found > limit ? "; the first " + limit + " are shown." : ".");
})();
</script>
)html";

}  // namespace brevix::html
