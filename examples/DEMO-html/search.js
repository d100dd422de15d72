// brevix-html: the search page.
(function () {
  "use strict";
  var shown = 100;  // hits shown at a time
  var params = new URLSearchParams(window.location.search);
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
  var index = window.brevixIndex;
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
  // The last k with list[k] <= x.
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
  function show(hits, from) {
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
