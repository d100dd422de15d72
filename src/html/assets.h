// The fixed parts of the site: the one stylesheet, the search form that every page carries, the
// body of the search page and its script. Nothing here is fetched from anywhere, and nothing is
// inline in a page: the site works under a Content-Security-Policy of default-src 'self'.
#pragma once

#include <string>
#include <string_view>

namespace brevix::html {

// The raw-string delimiter "css" means only a closing parenthesis followed by css and a quote ends
// the literal, so the stylesheet may hold parentheses and quotes freely. Every colour is a custom
// property on :root, which the dark-scheme and print blocks redefine; rules name colours only
// through var(), so a new colour must be given in each of the three blocks. The skip link sits
// 3rem above the page until keyboard focus moves it to 0.5rem. Printing hides the search form,
// pager, step lists, footer navigation and skip link, and lets long lines of pre wrap.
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
a:focus-visible, button:focus-visible, input:focus-visible, pre:focus-visible {
  outline: 2px solid var(--link);
  outline-offset: 2px;
}
/* Shown to assistive technology only: the entries' headings. */
.vh {
  position: absolute;
  width: 1px;
  height: 1px;
  margin: -1px;
  padding: 0;
  overflow: hidden;
  clip-path: inset(50%);
  white-space: nowrap;
  border: 0;
}
a.skip {
  position: absolute;
  left: 0.5rem;
  top: -3rem;
  padding: 0.5rem 0.75rem;
  background: var(--bg);
  border: 2px solid var(--link);
  border-radius: 4px;
  z-index: 1;
}
a.skip:focus { top: 0.5rem; }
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
.file, .note, .where, .made, .name { color: var(--muted); }
.name { font-size: 0.85em; }
.file { margin-top: 0; }
nav ul, nav ol { padding-left: 1.25rem; }
nav.pager ul, nav.trail ol, ul.steps {
  display: flex;
  flex-wrap: wrap;
  align-items: baseline;
  gap: 0.25rem 1rem;
  list-style: none;
  padding: 0;
  margin: 0.5rem 0;
}
nav.pager li.next { margin-left: auto; text-align: right; }
/* Links of at least 24 pixels each way. */
nav.pager a, ul.steps a, div.seealso a, nav.trail a, nav.menu a, nav.files a, ol.results a,
header.site .guide a {
  display: inline-block;
  min-height: 24px;
  padding: 2px 0;
}
nav.trail li + li::before { content: "\203A"; margin-right: 0.5rem; color: var(--muted); }
nav.menu ul, nav.files ol { columns: 18rem auto; column-gap: 2rem; }
nav.menu li, nav.files li { break-inside: avoid; }
pre.credits { color: var(--muted); margin: 0.5rem 0 1rem; }
section.entry {
  margin: 1rem 0;
  padding: 0.5rem 0.75rem;
  background: var(--panel);
  border-left: 3px solid var(--rule);
  border-radius: 4px;
}
section.entry:target { border-left-color: var(--link); }
/* Lines as tall as the block and box drawing glyphs, so that art of the guide joins from line
   to line. */
pre {
  margin: 0;
  overflow-x: auto;
  font: 0.95rem/1.1 ui-monospace, "Cascadia Mono", "DejaVu Sans Mono", Menlo, Consolas, monospace;
  white-space: pre;
  tab-size: 8;
}
/* A linked line is a target 24 pixels high; its focus ring stays inside it. */
pre a[href] {
  display: inline-block;
  vertical-align: top;
  min-width: 24px;
  min-height: 24px;
  line-height: 24px;
  text-decoration: none;
}
pre a[href]:hover, pre a[href]:focus { text-decoration: underline; }
pre a[href]:focus-visible { outline-offset: -2px; }
pre :target, div.seealso li:target, nav.menu li:target { background: var(--mark); }
ul.steps { font-size: 0.9rem; }
div.seealso h3 { font-size: 0.95rem; margin: 0.75rem 0 0.25rem; }
div.seealso ul { display: flex; flex-wrap: wrap; gap: 0.25rem 1rem; list-style: none; padding: 0; margin: 0; }
section.damage { border-top: 2px solid var(--damage); margin-top: 2rem; }
section.damage h2 { color: var(--damage); }
footer { margin-top: 2rem; border-top: 1px solid var(--rule); }
ol.results li { margin: 0.25rem 0; }
ol.results .where { margin-left: 0.5rem; }
@media (max-width: 40rem) {
  body { padding: 0 0.6rem 1.5rem; }
  pre { font-size: 0.8rem; }
  h1 { font-size: 1.35rem; }
}
@media print {
  :root { color-scheme: light; --bg: #fff; --fg: #000; --panel: #fff; --link: #000; --visited: #000; }
  body { max-width: none; padding: 0; font-size: 10.5pt; }
  form.search, nav.pager, ul.steps, footer nav, a.skip { display: none; }
  header.site { border-bottom: 1px solid #000; }
  section.entry { break-inside: avoid; border-left: 0; padding: 0; }
  pre { white-space: pre-wrap; overflow: visible; }
  a { text-decoration: none; }
}
)css";

// The form sends a GET request to search.html, which is resolved against the current page's URL,
// with the box's text as parameter q. The search script reads q from the URL and writes it back
// into the element with id "q", so the name and the id must both stay "q". Because every page
// carries this form, no other element on a page may use that id. The role="search" attribute marks
// the form as a search landmark, and aria-label gives the box a name, since it has no visible
// label.
inline constexpr std::string_view kSearchForm =
    "<form class=\"search\" action=\"search.html\" method=\"get\" role=\"search\">\n"
    "<input type=\"search\" name=\"q\" id=\"q\" placeholder=\"Search the guide\" "
    "aria-label=\"Search the guide\">\n"
    "<button type=\"submit\">Search</button>\n"
    "</form>\n";

inline constexpr std::string_view kSearchBody = R"html(<main id="main">
<h1>Search</h1>
<noscript><p>Search needs JavaScript, which this browser does not run for this page.</p></noscript>
<p id="status" role="status">Type a word into the search box above.</p>
<ol class="results" id="results"></ol>
<p><button type="button" id="more" hidden>Show more</button></p>
</main>
<script src="search-index.js"></script>
<script src="search.js"></script>
)html";

// The query taken apart, shared by the guide's search page and the library's, inside the
// scripts' closure: `query`, its `words` (lowercased runs of letters and digits, as the index takes
// lines), the page's `status`, `results` and `more`; a query without words ends the script.
inline constexpr std::string_view kSearchQuery =
    R"js(  var params = new URLSearchParams(window.location.search);
  var query = params.get("q") || "";
  var status = document.getElementById("status");
  var results = document.getElementById("results");
  var more = document.getElementById("more");
  document.getElementById("q").value = query;
  var words = query.toLowerCase().replace(/ς/g, "σ").match(/[\p{L}\p{N}]+/gu) || [];
  if (words.length === 0) {
    if (query.trim()) {
      status.textContent = "No letters or digits to look for in “" + query + "”.";
    }
    return;
  }
)js";

// Reading a guide's search index, shared by the guide's search page and the library's: the
// shards of words and of lines, the postings in them and where a line lies. Functions inside the
// scripts' own closure; `lastAtMost`, `numbers`, `found`, `both` and `place` are theirs to call.
inline constexpr std::string_view kIndexReading = R"js(  // The last k with list[k] <= x.
  function lastAtMost(list, x) {
    var lo = 0, hi = list.length - 1;
    while (lo < hi) {
      var mid = (lo + hi + 1) >> 1;
      if (list[mid] <= x) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    return lo;
  }
  var digit = new Int8Array(128);
  var digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  for (var d = 0; d < 64; d++) {
    digit[digits.charCodeAt(d)] = d;
  }
  // Ascending numbers from postings: gaps in digits of five bits, a digit below 32 the last.
  function numbers(postings) {
    var count = 0, k;
    for (k = 0; k < postings.length; k++) {
      if (digit[postings.charCodeAt(k)] < 32) {
        count++;
      }
    }
    var out = new Int32Array(count);
    var n = -1, gap = 0, m = 0;
    for (k = 0; k < postings.length; k++) {
      var v = digit[postings.charCodeAt(k)];
      if (v >= 32) {
        gap = gap * 32 + v - 32;
      } else {
        n += gap * 32 + v;
        out[m++] = n;
        gap = 0;
      }
    }
    return out;
  }
  // The numbers found for a word beginning with w in shards of words and postings: `firsts`
  // holds each shard's first word, `shard(k)` loads one, `count` bounds the numbers.
  function found(w, firsts, shard, count) {
    if (firsts.length === 0) {
      return Promise.resolve(new Int32Array(0));
    }
    var first = lastAtMost(firsts, w);
    var last = lastAtMost(firsts, w + "￿");
    var loads = [];
    for (var k = first; k <= last; k++) {
      loads.push(shard(k));
    }
    return Promise.all(loads).then(function (parts) {
      var lists = [];
      parts.forEach(function (data) {
        for (var j = 0; j < data.length; j += 2) {
          if (data[j].lastIndexOf(w, 0) === 0) {
            lists.push(numbers(data[j + 1]));
          }
        }
      });
      if (lists.length === 1) {
        return lists[0];
      }
      var marks = new Uint8Array(count);
      var n = 0;
      lists.forEach(function (list) {
        for (var j = 0; j < list.length; j++) {
          if (!marks[list[j]]) {
            marks[list[j]] = 1;
            n++;
          }
        }
      });
      var all = new Int32Array(n);
      for (var x = 0, m = 0; m < n; x++) {
        if (marks[x]) {
          all[m++] = x;
        }
      }
      return all;
    });
  }
  // The numbers in both of two ascending lists.
  function both(a, b) {
    var out = [];
    for (var i = 0, j = 0; i < a.length && j < b.length;) {
      if (a[i] < b[j]) {
        i++;
      } else if (a[i] > b[j]) {
        j++;
      } else {
        out.push(a[i]);
        i++;
        j++;
      }
    }
    return out;
  }
  // Where line n of a line shard's records lies (the shard's first line is `first`): the page's
  // URL and the line's id, its label and where it is.
  function place(index, data, first, n) {
    var line = first;
    for (var r = 0; r < data.length; r++) {
      var rec = data[r];
      var long = typeof rec[2] === "number";
      var count = long ? rec[2] + (rec[4] ? rec[4].length : 0) : rec[2].length;
      if (n >= line + count) {
        line += count;
        continue;
      }
      var m = n - line;
      if (rec[0] < 0) {
        return {href: "index.html#m" + rec[1] + "-" + m, label: rec[2][m], where: "Contents"};
      }
      var label = long ? (m < rec[2] ? rec[3] : rec[4][m - rec[2]]) : rec[2][m];
      var where = index.names[rec[0]] + (long && m < rec[2] ? ", line " + (m + 1) : "");
      return {href: index.pages[rec[0]] + "#l" + rec[1] + "-" + m, label: label, where: where};
    }
    return null;
  }
)js";

// The search page's script, search.js: a file of its own, as a page that forbids inline scripts
// allows. It takes the query apart as the index takes lines (lowercased, runs of letters and
// digits), loads the word shards that hold words beginning with each of the query's words, keeps
// the lines that have all of them, and names each hit by the line shard that holds it. Its parts
// stand around the query and the index reading.
inline constexpr std::string_view kSearchScriptHead = R"js(// brevix-html: the search page.
(function () {
  "use strict";
  var shown = 100;  // hits shown at a time
)js";

// Its second part, behind the query.
inline constexpr std::string_view kSearchScriptIndex = R"js(  var index = window.brevixIndex;
  if (!index) {
    status.textContent = "The search index (search-index.js) is missing from this folder.";
    return;
  }
  status.textContent = "Searching…";

  var shards = {};
  var waiting = {};
  window.brevixShard = function (kind, k, data) {
    shards[kind + k] = data;
  };
  // A shard's data, loaded once as a script (which works from a folder opened as file://).
  function load(kind, k) {
    var key = kind + k;
    if (!waiting[key]) {
      waiting[key] = new Promise(function (resolve, reject) {
        var s = document.createElement("script");
        s.src = "search-" + (kind === "w" ? "words-" : "lines-") + k + ".js";
        s.onload = function () {
          if (shards[key]) {
            resolve(shards[key]);
          } else {
            reject(new Error(s.src));
          }
        };
        s.onerror = function () {
          reject(new Error(s.src));
        };
        document.head.appendChild(s);
      });
    }
    return waiting[key];
  }
)js";

// show() lists hits from `from` up to `shown` (100) at a time. It first loads each needed line
// shard once, finding a hit's shard as the last entry of index.lineShards, the shards' first line
// numbers, that is at most the hit. Entries for which place() returns null are skipped. Each query
// word is looked up once as a prefix, so "cat" also finds lines with "cats". The resulting lists
// are ascending, and reduce(both) intersects them. unique is never empty, because the query part
// returns when there are no words. A failed shard load rejects with the script's src, which the
// catch then reports.
inline constexpr std::string_view kSearchScriptTail = R"js(  function show(hits, from) {
    var to = Math.min(hits.length, from + shown);
    var loads = [];
    var need = {};
    for (var k = from; k < to; k++) {
      var s = lastAtMost(index.lineShards, hits[k]);
      if (!need[s]) {
        need[s] = true;
        loads.push(load("l", s));
      }
    }
    return Promise.all(loads).then(function () {
      for (var k = from; k < to; k++) {
        var s = lastAtMost(index.lineShards, hits[k]);
        var p = place(index, shards["l" + s], index.lineShards[s], hits[k]);
        if (!p) {
          continue;
        }
        var li = document.createElement("li");
        var a = document.createElement("a");
        a.href = p.href;
        a.textContent = p.label || "(a line without words)";
        li.appendChild(a);
        var where = document.createElement("span");
        where.className = "where";
        where.textContent = p.where;
        li.appendChild(document.createTextNode(" "));
        li.appendChild(where);
        results.appendChild(li);
      }
      more.hidden = to >= hits.length;
      more.onclick = function () {
        more.hidden = true;
        show(hits, to);
      };
    });
  }
  var unique = words.filter(function (w, k) {
    return words.indexOf(w) === k;
  });
  var wordShard = function (k) {
    return load("w", k);
  };
  Promise.all(unique.map(function (w) {
    return found(w, index.words, wordShard, index.lines);
  })).then(function (lists) {
    var hits = lists.reduce(both);
    var said = "“" + query.trim().replace(/\s+/g, " ") + "”";
    status.textContent = (hits.length === 0 ? "Nothing" : hits.length === 1 ? "1 line" :
        hits.length + " lines") + " found for " + said + ".";
    return show(hits, 0);
  }).catch(function (e) {
    status.textContent = "A part of the search index could not be loaded: " + e.message;
  });
})();
)js";

// The search page's script, whole.
inline std::string search_script() {
  // The five parts are joined in this order to form one function expression. The head opens the
  // closure and "use strict" as its first statement, and the tail closes it and calls it.
  std::string js(kSearchScriptHead);
  // The query part's early return is legal only inside the function that the head opens. When the
  // query has no words, that return skips everything written behind it.
  js += kSearchQuery;
  // The index part sets status, which is assigned in the query part, so it must come after that
  // part; before it, the hoisted var would still be undefined. Each shard script calls
  // window.brevixShard with its kind and number. load() treats a script that ran without
  // delivering that key as failed.
  js += kSearchScriptIndex;
  // The index-reading functions are hoisted, but the statements that fill the digit table run in
  // sequence. This part must therefore stand before the tail, which decodes postings through
  // found() and numbers().
  js += kIndexReading;
  // The tail goes last because it holds the `})();` that closes and runs the closure. Any part
  // added after it would fall outside the function.
  js += kSearchScriptTail;
  return js;
}

}  // namespace brevix::html
