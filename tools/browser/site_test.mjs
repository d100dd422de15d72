// The HTML edition's sites in headless Chromium, as a reader and an accessibility audit meet them.
// The sites are served from 127.0.0.1 with "Content-Security-Policy: default-src 'self'", as a
// hardened server sends it, and every page must load without a policy violation or a script
// error. Then, each a table:
//   search     a query on search.html lists the line it must find; opening that result lands
//              on the line, highlighted as the :target
//   axe        axe-core (WCAG 2.2 A/AA and best practice) finds no violation on the pages, at
//              1280 and 390 pixels wide, light and dark
//   art        in a screenshot, rows of full blocks and the strokes of box lines join from line
//              to line, in an entry and in the credits, which keep the guide's layout
//   page       the skip link comes first, search says without JavaScript that it needs it, and
//              search works from a folder opened as file://
//   library    the library's index lists its guides and leads to them, every guide's page leads
//              back, and its search finds lines in several guides, by guide, over HTTP and from
//              file://
// Usage: node site_test.mjs CHROMIUM SAMPLE_SITE DAMAGED_SITE ART_SITE LIBRARY
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import puppeteer from "puppeteer-core";

const require = createRequire(import.meta.url);
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

const [chromium, sample, damaged, art, library] = process.argv.slice(2);
if (!library) {
  console.error("usage: node site_test.mjs CHROMIUM SAMPLE_SITE DAMAGED_SITE ART_SITE LIBRARY");
  process.exit(2);
}
const roots = { sample: path.resolve(sample), damaged: path.resolve(damaged), art: path.resolve(art),
  library: path.resolve(library) };

// A static server for the sites, /SITE/FILE, with the strict policy on every response.
const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8" };
const server = http.createServer((req, res) => {
  const url = new URL(req.url, "http://localhost");
  const [, site, ...rest] = decodeURIComponent(url.pathname).split("/");
  const root = roots[site];
  const file = root ? path.join(root, ...rest) : "";
  if (!root || !file.startsWith(root + path.sep) || !fs.existsSync(file)) {
    res.writeHead(404, { "Content-Security-Policy": "default-src 'self'" });
    res.end();
    return;
  }
  res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream",
    "Content-Security-Policy": "default-src 'self'" });
  res.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const base = `http://127.0.0.1:${server.address().port}`;

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "brevix-chromium-"));
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  userDataDir: profile,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});

let failures = 0;
function check(name, ok, detail) {
  console.log(`${ok ? "ok  " : "FAIL"} ${name}${ok || !detail ? "" : "\n     " + detail}`);
  if (!ok) {
    failures++;
  }
}

// A page with its policy violations and script errors gathered as it loads.
async function open(url, { width = 1280, dark = false, javascript = true } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width, height: 900 });
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: dark ? "dark" : "light" }]);
  await page.setJavaScriptEnabled(javascript);
  const problems = [];
  page.on("console", (m) => {
    // The browser asks for /favicon.ico on its own; the sites have none.
    if (m.type() === "error" && !(m.location().url || "").endsWith("/favicon.ico")) {
      problems.push("console: " + m.text());
    }
  });
  page.on("pageerror", (e) => problems.push("script error: " + e.message));
  await page.evaluateOnNewDocument(() => {
    document.addEventListener("securitypolicyviolation", (e) => {
      console.error(`policy violation: ${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  await page.goto(url, { waitUntil: "load" });
  return { page, problems };
}

// search.html?q=...: the results once the script has answered, and how long it took.
async function search(site, q, options) {
  const started = Date.now();
  const { page, problems } = await open(`${base}/${site}/search.html?q=${encodeURIComponent(q)}`,
    options);
  await page.waitForFunction(() => /found for|could not|missing|No letters/.test(
    document.getElementById("status").textContent), { timeout: 20000 }).catch(() => {});
  const results = await page.evaluate(() => ({
    status: document.getElementById("status").textContent,
    hits: [...document.querySelectorAll("#results li")].map((li) => ({
      href: li.querySelector("a").getAttribute("href"),
      text: li.querySelector("a").textContent,
      where: li.querySelector(".where").textContent,
    })),
  }));
  return { page, problems, ms: Date.now() - started, ...results };
}

// The search table: each query must list the line, and its result must land on it.
const queries = [
  // A word from a long entry's body (its third line).
  { q: "Returns", href: "DEMO_000.html#l681-2", line: "Returns the first <count> characters" },
  // A word of a short entry line's second column.
  { q: "Rightmost", href: "DEMO_000.html#l525-1", line: "RIGHT()     Rightmost characters" },
  // A line copied from the page with its space run, and doubled spaces between the words.
  { q: "LEFT()      Leftmost", href: "DEMO_000.html#l525-0", line: "LEFT()      Leftmost" },
  { q: "opened,  read", href: "DEMO_002.html#l1170-0", line: "Files are opened, read and closed" },
  // A see-also title (behind the entry's three text lines).
  { q: "Conversions", href: "DEMO_002.html#l1170-4", line: "Conversions" },
  // A menu item's prompt, on the contents page.
  { q: "numbers", href: "index.html#m0-1", line: "Numbers" },
  // Case and the beginning of a word; a line of a long entry behind a space run.
  { q: "rightmost CHAR", href: "DEMO_000.html#l525-1", line: "Rightmost characters" },
  { q: "clos", href: "DEMO_002.html#l1170-3", line: "CLOSE    Closes it" },
  { q: "12", href: "DEMO_001.html#l1010-3", line: "? VAL(\"12\")" },
];
for (const t of queries) {
  const r = await search("sample", t.q);
  const hit = r.hits.find((h) => h.href === t.href);
  check(`search "${t.q}" lists ${t.href} (${r.hits.length} results, ${r.ms} ms)`,
    hit && r.problems.length === 0, `${r.status} ${JSON.stringify(r.hits)} ${r.problems.join("; ")}`);
  await r.page.close();
  if (!hit) {
    continue;
  }
  const { page, problems } = await open(`${base}/sample/${t.href}`);
  const target = await page.evaluate(() => {
    const e = document.querySelector(":target");
    return e && { id: e.id, text: e.textContent, background: getComputedStyle(e).backgroundColor };
  });
  check(`search "${t.q}" lands on the line, highlighted`,
    target && target.text.includes(t.line) && target.background !== "rgba(0, 0, 0, 0)" &&
      problems.length === 0,
    JSON.stringify(target) + " " + problems.join("; "));
  await page.close();
}
{
  const r = await search("sample", "nothing-like-this");
  check("search without hits says so", r.status.startsWith("Nothing found for") && r.hits.length === 0,
    r.status);
  await r.page.close();
}

// axe-core over the pages, each at two widths in both colour schemes.
const audited = [
  ["sample", "index.html"],
  ["sample", "DEMO_001.html"],
  ["sample", "DEMO_000.html#l681-2"],
  ["sample", "search.html?q=text"],
  ["damaged", "index.html"],
  ["art", "index.html"],
  ["art", "ART_000.html"],
  ["library", "index.html"],
  ["library", "search.html?q=and"],
  ["library", "DEMO/DEMO_001.html"],
];
let audits = 0;
for (const [site, file] of audited) {
  for (const width of [1280, 390]) {
    for (const dark of [false, true]) {
      const { page, problems } = await open(`${base}/${site}/${file}`, { width, dark });
      if (file.startsWith("search.html")) {
        await page.waitForFunction(() => /found for/.test(document.getElementById("status").textContent),
          { timeout: 20000 }).catch(() => {});
      }
      await page.evaluate(axeSource);
      const violations = await page.evaluate(async () => {
        const result = await window.axe.run(document, {
          runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa",
            "best-practice"] },
          resultTypes: ["violations"],
        });
        return result.violations.map((v) => `${v.id} (${v.impact}): ` +
          v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join(", "));
      });
      audits++;
      check(`axe ${site}/${file} ${width}px ${dark ? "dark" : "light"}: ${violations.length} violations`,
        violations.length === 0 && problems.length === 0, [...violations, ...problems].join("\n     "));
      await page.close();
    }
  }
}
console.log(`axe: ${audits} audits`);

// Whether a column of pixels in a screenshot of the page holds ink (not the background) from
// y0 to y1: the screenshot is read back through a canvas in a blank page.
const canvasPage = await browser.newPage();
async function inked(page, box, background) {
  const png = await page.screenshot({ clip: box, encoding: "base64" });
  return canvasPage.evaluate(async (png, background) => {
    const img = new Image();
    img.src = "data:image/png;base64," + png;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, img.width, img.height).data;
    // The columns that hold ink in every row.
    const columns = [];
    for (let x = 0; x < img.width; x++) {
      let all = true;
      for (let y = 0; y < img.height && all; y++) {
        const k = (y * img.width + x) * 4;
        const distance = Math.abs(d[k] - background[0]) + Math.abs(d[k + 1] - background[1]) +
          Math.abs(d[k + 2] - background[2]);
        all = distance > 60;
      }
      columns.push(all);
    }
    return columns;
  }, png, background);
}
function rgb(css) {
  return css.match(/\d+/g).slice(0, 3).map(Number);
}
for (const dark of [false, true]) {
  const scheme = dark ? "dark" : "light";
  const { page, problems } = await open(`${base}/art/ART_000.html`, { dark });
  // The rows of full blocks (lines 2 to 5 of the entry) and the box's left edge (lines 9 to 12).
  const geometry = await page.evaluate(() => {
    const pre = document.querySelector("section.long pre");
    const line = (m) => pre.querySelector(`[id$="-${m}"]`).getBoundingClientRect();
    const mid = (r) => r.top + r.height / 2;
    const a = line(2), b = line(5), c = line(9), d = line(12);
    return {
      background: getComputedStyle(pre.closest("section")).backgroundColor,
      blocks: { x: a.left + 2, y: mid(a), width: a.width - 4, height: mid(b) - mid(a) },
      box: { x: c.left, y: mid(c), width: c.width / 24, height: mid(d) - mid(c) },
    };
  });
  const blocks = await inked(page, geometry.blocks, rgb(geometry.background));
  check(`art (${scheme}): rows of full blocks join`, blocks.every(Boolean) && problems.length === 0,
    `columns with a gap: ${blocks.filter((x) => !x).length} of ${blocks.length}`);
  const box = await inked(page, geometry.box, rgb(geometry.background));
  check(`art (${scheme}): the box's edge joins from line to line`, box.some(Boolean),
    `no column of ${box.length} holds ink from top to bottom`);
  await page.close();

  // The credits: a box drawn over four lines, its spaces kept, in a monospace font.
  const index = await open(`${base}/art/index.html`, { dark });
  const credits = await index.page.evaluate(() => {
    const pre = document.querySelector("pre.credits");
    const r = pre.getBoundingClientRect();
    const style = getComputedStyle(pre);
    const lines = pre.textContent.split("\n");
    const lh = r.height / lines.length;
    return {
      text: pre.textContent, font: style.fontFamily, space: style.whiteSpace,
      background: getComputedStyle(document.body).backgroundColor,
      box: { x: r.left, y: r.top + lh / 2, width: r.width / lines[0].length, height: lh * 3 },
    };
  });
  const expected = "╔══════════════════════╗\n║  Drawn with blocks   ║\n║  and box lines.      ║\n" +
    "╚══════════════════════╝";
  check(`credits (${scheme}) keep the guide's layout, monospace`,
    credits.text === expected && /mono/i.test(credits.font) && credits.space === "pre",
    JSON.stringify(credits));
  const edge = await inked(index.page, credits.box, rgb(credits.background));
  check(`credits (${scheme}): the box's edge joins from line to line`, edge.some(Boolean),
    `no column of ${edge.length} holds ink from top to bottom`);
  await index.page.close();
}

// The page itself: the skip link first, the noscript line, search from file://.
{
  const { page } = await open(`${base}/sample/DEMO_001.html`);
  await page.keyboard.press("Tab");
  const first = await page.evaluate(() => [document.activeElement.className,
    document.activeElement.getAttribute("href")]);
  check("the first Tab stop skips to the content", first[0] === "skip" && first[1] === "#main",
    JSON.stringify(first));
  await page.close();
}
{
  const { page } = await open(`${base}/sample/search.html?q=val`, { javascript: false });
  const said = await page.evaluate(() => document.querySelector("noscript") &&
    document.querySelector("main").innerText);
  check("without JavaScript, search says that it needs it", /needs JavaScript/.test(said), said);
  await page.close();
}
{
  const r = await (async () => {
    const { page, problems } = await open(`file://${roots.sample}/search.html?q=val`);
    await page.waitForFunction(() => /found for/.test(document.getElementById("status").textContent),
      { timeout: 20000 }).catch(() => {});
    const hrefs = await page.evaluate(() => [...document.querySelectorAll("#results a")].map(
      (a) => a.getAttribute("href")));
    await page.close();
    return { hrefs, problems };
  })();
  check("search works from a folder (file://)", r.hrefs.includes("DEMO_001.html#l914-0"),
    JSON.stringify(r));
}

// The library: its index leads to every guide and every guide's page back to it; a search finds
// lines of several guides, listed under each guide's title, and opening one lands on its line.
{
  const { page, problems } = await open(`${base}/library/index.html`);
  const guides = await page.evaluate(() => [...document.querySelectorAll("ol.guides li")].map(
    (li) => ({ title: li.querySelector("a").textContent, href: li.querySelector("a").getAttribute("href"),
      damaged: !!li.querySelector(".damaged") })));
  await page.close();
  const want = [["Brevix demo guide", "DEMO/index.html", false], ["Art guide", "ART/index.html", false],
    ["Brevix demo guide", "CUT/index.html", true]];
  check("the library's index lists its guides, the damaged one as such",
    JSON.stringify(guides.map((g) => [g.title, g.href, g.damaged])) === JSON.stringify(want) &&
      problems.length === 0, JSON.stringify(guides) + " " + problems.join("; "));
  for (const g of guides) {
    const guide = await open(`${base}/library/${g.href}`);
    const back = await guide.page.evaluate(() => {
      const a = document.querySelector("header.site a");
      return { text: a.textContent, href: a.href, title: document.querySelector("h1").textContent };
    });
    await guide.page.close();
    check(`library: ${g.href} is "${g.title}" and leads back to the library`,
      back.title === g.title && back.text === "Library" &&
        back.href === `${base}/library/index.html` && guide.problems.length === 0,
      JSON.stringify(back) + " " + guide.problems.join("; "));
  }
}
async function librarySearch(url) {
  const { page, problems } = await open(url);
  await page.waitForFunction(() => /found for|could not|missing|No letters/.test(
    document.getElementById("status").textContent), { timeout: 20000 }).catch(() => {});
  const found = await page.evaluate(() => ({
    status: document.getElementById("status").textContent,
    groups: [...document.querySelectorAll("div.hits")].map((s) => ({
      guide: s.querySelector("h2 a").textContent,
      index: s.querySelector("h2 a").getAttribute("href"),
      hits: [...s.querySelectorAll("li a")].map((a) => a.getAttribute("href")),
    })),
  }));
  await page.close();
  return { problems, ...found };
}
{
  // "and" is in the sample guide and in the art guide.
  const r = await librarySearch(`${base}/library/search.html?q=and`);
  const demo = r.groups.find((g) => g.index === "DEMO/index.html");
  const art = r.groups.find((g) => g.index === "ART/index.html");
  check(`library search "and" lists lines of two guides, by guide (${r.status})`,
    demo && art && demo.guide === "Brevix demo guide" && art.guide === "Art guide" &&
      demo.hits.includes("DEMO/DEMO_002.html#l1170-0") && art.hits.length > 0 &&
      art.hits.every((h) => h.startsWith("ART/")) && r.problems.length === 0,
    JSON.stringify(r));
  const { page, problems } = await open(`${base}/library/DEMO/DEMO_002.html#l1170-0`);
  const target = await page.evaluate(() => {
    const e = document.querySelector(":target");
    return e && { text: e.textContent, background: getComputedStyle(e).backgroundColor };
  });
  await page.close();
  check("library search: a result lands on its line, highlighted",
    target && target.text.includes("Files are opened, read and closed") &&
      target.background !== "rgba(0, 0, 0, 0)" && problems.length === 0,
    JSON.stringify(target) + " " + problems.join("; "));
  const none = await librarySearch(`${base}/library/search.html?q=nothing-like-this`);
  check("library search without hits says so",
    none.status.startsWith("Nothing found for") && none.groups.length === 0, none.status);
  const local = await librarySearch(`file://${roots.library}/search.html?q=rightmost`);
  check("library search works from a folder (file://)",
    local.groups.length === 2 && local.groups.every((g) =>
      g.hits.some((h) => /^(DEMO\/DEMO|CUT\/CUT)_000\.html#l525-1$/.test(h))),
    JSON.stringify(local));
}

await browser.close();
server.close();
fs.rmSync(profile, { recursive: true, force: true });
if (failures > 0) {
  console.log(`browser tests: ${failures} failed`);
  process.exit(1);
}
console.log("browser tests passed");
