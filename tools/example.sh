#!/usr/bin/env bash
# Builds Brevix if needed and converts the sample guide examples/DEMO.ng into a fresh folder of
# its own, build/example/, then shows what it wrote; last, writes the guide's HTML edition into
# build/example/DEMO-html/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/brevix ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target brevix brevix-html >/dev/null
out=build/example
rm -rf "$out" && mkdir "$out"
cp examples/DEMO.ng "$out"/
status=0
(cd "$out" && ../brevix DEMO) || status=$?
echo "exit status: $status"
echo
echo "files in $out/:"
ls -l "$out"
for f in "$out"/DEMO "$out"/DEMO.bat "$out"/DEMO_*; do
  echo
  echo "---- $f"
  cat "$f"
done

echo
echo "---- the HTML edition"
build/brevix-html -o "$out/DEMO-html" "$out/DEMO.ng" || echo "exit status: $?"
