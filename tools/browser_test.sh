#!/usr/bin/env bash
# Opens the sample guide's site in headless Chromium: index.html shows the title and the menus,
# and search.html?q=... lists the expected entries once its script has run (from file://, as a
# reader opens a site from a folder). Usage: tools/browser_test.sh BUILD_DIR
# Without a browser it fails in CI (CI=true) and otherwise says so loudly and skips.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  if [ "${CI:-}" = "true" ]; then
    echo "browser tests: chromium is missing (install the Debian package chromium)" >&2
    exit 1
  fi
  echo "##################################################################" >&2
  echo "## browser tests SKIPPED: chromium is not installed             ##" >&2
  echo "## (apt-get install -y chromium, or run .ci/run)                ##" >&2
  echo "##################################################################" >&2
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/brevix-html" -o "$work/site" examples/DEMO.ng >/dev/null

# The page as Chromium has it once its scripts ran.
dom() {
  local profile
  profile=$(mktemp -d "$work/profile.XXXXXX")
  timeout 120 "$browser" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$profile" --virtual-time-budget=5000 --dump-dom "$1" 2>/dev/null
}

failures=0
expect() {  # expect NAME HAYSTACK NEEDLE
  if grep -qF -- "$3" <<<"$2"; then
    echo "ok   $1"
  else
    echo "FAIL $1: no '$3' in"
    echo "$2" | sed -n '/<main>/,/<\/main>/p'
    failures=$((failures + 1))
  fi
}

site="file://$work/site"
index=$(dom "$site/index.html")
expect "index title" "$index" "<title>Brevix demo guide</title>"
expect "index heading" "$index" "<h1>Brevix demo guide</h1>"
expect "first menu" "$index" '<h2 id="mh0">Functions</h2>'
expect "second menu" "$index" '<h2 id="mh1">Commands</h2>'
expect "menu item" "$index" '<li><a href="DEMO_000.html#s525">Strings</a></li>'
expect "menu item" "$index" '<li><a href="DEMO_002.html#s1170">Files</a></li>'

results() {
  dom "$site/search.html?q=$1" | sed -n 's/.*<ol class="results" id="results">\(.*\)<\/ol>.*/\1/p'
}
found=$(results val)
expect "search val" "$found" '<li><a href="DEMO_001.html#s914">VAL() Number from text</a><span class="where"> – DEMO_001</span></li><li><a href="DEMO_001.html#s1010">VAL(&lt;text&gt;)</a><span class="where"> – DEMO_001</span></li>'
found=$(results "Rightmost%20CHAR")
expect "search ignores case" "$found" '<li><a href="DEMO_000.html#s525">RIGHT() Rightmost characters</a>'
expect "search menu item" "$(results numb)" '<li><a href="DEMO_001.html#s914">Numbers</a>'
status=$(dom "$site/search.html?q=nothing-like-this" | grep -o '<p id="status"[^<]*')
expect "search without hits" "$status" 'Nothing found for'

if [ "$failures" -ne 0 ]; then
  echo "browser tests: $failures failed"
  exit 1
fi
echo "browser tests passed"
