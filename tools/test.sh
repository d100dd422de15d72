#!/usr/bin/env bash
# Builds Brevix and runs every test: the normal build (with the man page, installation and
# Debian package checks), the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# a short libFuzzer run over the seed corpus, the HTML edition's site in headless Chromium, and
# the Windows build's checks under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
fuzz_seconds=${BREVIX_FUZZ_SECONDS:-60}

echo "== sanitizer build (address, undefined)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBREVIX_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

# The fuzzing time is split between the conversion and the HTML edition.
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVIX_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target convert_fuzz html_fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
html_seconds=$((fuzz_seconds / 3))
for target in convert_fuzz:$((fuzz_seconds - html_seconds)) html_fuzz:$html_seconds; do
  name=${target%%:*}
  seconds=${target##*:}
  echo "== fuzzing $name for ${seconds}s"
  mkdir "$work/$name"
  if ! TMPDIR="$work" build-fuzz/$name -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=16384 -print_final_stats=1 -artifact_prefix="$work/" \
    "$work/$name" fuzz/corpus >"$work/$name.log" 2>&1; then
    tail -n 80 "$work/$name.log"
    echo "fuzzing found a fault; the input is in $work (kept)"
    trap - EXIT
    exit 1
  fi
  grep -E "^Done|stat::number_of_executed_units" "$work/$name.log"
done

echo "== normal build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== the sample guide's site in a browser"
bash tools/browser_test.sh build

echo "== Windows build, checked under Wine"
bash tools/windows.sh
