#!/usr/bin/env bash
# The HTML edition's sites in headless Chromium, driven by tools/browser/site_test.mjs (node with
# puppeteer-core and axe-core, pinned in tools/browser/package-lock.json): the sample guide's
# site, the site of a damaged copy of it and the site of a guide of code page 437 art, served
# from 127.0.0.1 under "Content-Security-Policy: default-src 'self'", and a library of the three.
# Search queries land on their lines, axe-core finds no violation, the art joins, search works
# from file://; the library lists its guides and searches across them.
# Usage: tools/browser_test.sh BUILD_DIR
# Without a browser or node it fails in CI (CI=true) and otherwise says so loudly and skips.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
browser=$(command -v chromium || command -v chromium-browser || true)
node=$(command -v node || command -v nodejs || true)
if [ -z "$browser" ] || [ -z "$node" ]; then
  if [ "${CI:-}" = "true" ]; then
    echo "browser tests: chromium or node is missing (install the Debian packages chromium, nodejs, npm)" >&2
    exit 1
  fi
  echo "##################################################################" >&2
  echo "## browser tests SKIPPED: chromium or node is not installed     ##" >&2
  echo "## (apt-get install -y chromium nodejs npm, or run .ci/run)     ##" >&2
  echo "##################################################################" >&2
  exit 0
fi
if [ ! -d tools/browser/node_modules ]; then
  (cd tools/browser && npm ci --no-audit --no-fund)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/brevix-html" -o "$work/sample" examples/DEMO.ng >/dev/null
# The sample cut short: a damaged guide, whose index lists what could not be read.
head -c 1000 examples/DEMO.ng >"$work/CUT.ng"
status=0
"$build/brevix-html" -o "$work/damaged" "$work/CUT.ng" >/dev/null 2>&1 || status=$?
if [ "$status" -ne 2 ]; then
  echo "browser tests: the damaged guide's site ended with status $status, not 2" >&2
  exit 1
fi
"$build/mksample" --art "$work/ART.ng"
"$build/brevix-html" -o "$work/art" "$work/ART.ng" >/dev/null
# A library of the sample guide, the art guide and the damaged guide.
status=0
"$build/brevix-html" -o "$work/library" examples/DEMO.ng "$work/ART.ng" "$work/CUT.ng" \
  >/dev/null 2>&1 || status=$?
if [ "$status" -ne 2 ]; then
  echo "browser tests: the library ended with status $status, not 2" >&2
  exit 1
fi
"$node" tools/browser/site_test.mjs "$browser" "$work/sample" "$work/damaged" "$work/art" \
  "$work/library"
