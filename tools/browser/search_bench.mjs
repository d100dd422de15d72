// How long search.html takes to answer on a site, in headless Chromium, from a folder opened as
// file://: for each query, the time from the page's start to the answer (the status line naming
// the lines found and the first of them listed) and to its load event (which waits for the
// shards the query loaded), the median of several rounds. A benchmark, not a test: it prints figures and checks nothing.
// Usage: node search_bench.mjs CHROMIUM SITE_DIR [ROUNDS] QUERY...
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";

const [chromium, site, roundsArg, ...queries] = process.argv.slice(2);
const rounds = Number(roundsArg) || 3;
if (!site || queries.length === 0) {
  console.error("usage: node search_bench.mjs CHROMIUM SITE_DIR [ROUNDS] QUERY...");
  process.exit(2);
}
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "brevix-chromium-"));
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  userDataDir: profile,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
for (const q of queries) {
  const loaded = [];
  const answered = [];
  let status = "";
  for (let r = 0; r < rounds; r++) {
    const page = await browser.newPage();
    // The moment the status line first names what was found.
    await page.evaluateOnNewDocument(() => {
      new MutationObserver(() => {
        const s = document.getElementById("status");
        const listed = document.querySelector("#results li");
        if (s && (listed || /Nothing found|could not/.test(s.textContent)) &&
            !window.brevixAnswered) {
          window.brevixAnswered = performance.now();
        }
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    await page.goto(`file://${path.resolve(site)}/search.html?q=${encodeURIComponent(q)}`,
      { waitUntil: "load", timeout: 120000 });
    await page.waitForFunction(() => window.brevixAnswered, { timeout: 120000, polling: 50 });
    const t = await page.evaluate(() => ({
      load: performance.getEntriesByType("navigation")[0].loadEventStart,
      answer: window.brevixAnswered,
      status: document.getElementById("status").textContent,
      shown: document.querySelectorAll("#results li").length,
    }));
    loaded.push(t.load);
    answered.push(t.answer);
    status = `${t.status} (${t.shown} listed)`;
    await page.close();
  }
  console.log(`"${q}": answered ${median(answered).toFixed(0)} ms after the start ` +
    `(load event ${median(loaded).toFixed(0)} ms): ${status}`);
}
await browser.close();
fs.rmSync(profile, { recursive: true, force: true });
