#!/usr/bin/env bash
# Builds Brevix and runs every test: the normal build (with the man page, installation and
# Debian package checks), the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# a short libFuzzer run over the seed corpus, and the Windows build's checks under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
fuzz_seconds=${BREVIX_FUZZ_SECONDS:-60}

echo "== sanitizer build (address, undefined)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBREVIX_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== fuzzing the whole conversion for ${fuzz_seconds}s"
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVIX_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target convert_fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
if ! TMPDIR="$work" build-fuzz/convert_fuzz -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=16384 -print_final_stats=1 -artifact_prefix="$work/" \
  "$work/corpus" fuzz/corpus >"$work/fuzz.log" 2>&1; then
  tail -n 80 "$work/fuzz.log"
  echo "fuzzing found a fault; the input is in $work (kept)"
  trap - EXIT
  exit 1
fi
grep -E "^Done|stat::number_of_executed_units" "$work/fuzz.log"

echo "== normal build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== Windows build, checked under Wine"
bash tools/windows.sh
