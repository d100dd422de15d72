#!/usr/bin/env bash
# Builds the Windows executables with MinGW-w64 into build-windows/, packs them with cpack into
# the ZIP archive brevix-<version>-win64.zip, unpacks it and checks what it holds; then checks
# the unpacked executables under Wine against the native Linux build: their version, the sample
# guide and its reading editions, a generated guide of a few megabytes, the path rules with '\' and
# a drive prefix, -o, the error report of a cut-off guide, names outside the ANSI code page
# through the wide command line and file API, and /?. Prints a line per check and exits non-zero
# when one fails. Wine keeps its own prefix in build-windows/wine/; no display is needed.
#
# Where MinGW-w64 or Wine is missing the checks are skipped with a warning, except in CI
# (CI=true), where that fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc 2>/dev/null || echo 2)
start=$(date +%s.%N)

missing=()
command -v x86_64-w64-mingw32-g++-win32 >/dev/null || missing+=(g++-mingw-w64-x86-64)
command -v wine >/dev/null || missing+=(wine)
[ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "${CI:-}" = true ]; then
    echo "windows checks: missing ${missing[*]}; .ci/run installs them" >&2
    exit 1
  fi
  echo "!!! windows checks SKIPPED: Debian packages missing: ${missing[*]}" >&2
  echo "!!! install them (apt-get install -y ${missing[*]}) to run the Wine checks" >&2
  exit 0
fi

echo "== Windows build (MinGW-w64) into build-windows/"
cmake -S . -B build-windows --no-warn-unused-cli \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-windows -j"$jobs" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
archive=brevix-$version-win64.zip
echo "== $archive (cpack)"
(cd build-windows && cpack -G ZIP >/dev/null)
echo "== native build of brevix and mkguide into build/ (the reference)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target brevix brevix-html mkguide >/dev/null

built=$(date +%s.%N)
native=$root/build/brevix
export WINEPREFIX=$root/build-windows/wine WINEARCH=win64 WINEDEBUG=-all
# Wine takes the arguments and the names of files in the locale's character set: UTF-8, so that
# names outside every ANSI code page reach the programs' wide command line intact.
export LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

work=$(mktemp -d)
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Every check runs the executables as the archive holds them, unpacked into a folder of its own.
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$root/build-windows/$archive")
folder=$work/unpacked/brevix-$version-win64
exe=$folder/brevix.exe
html_exe=$folder/brevix-html.exe

passed=0
failed=0
check() {  # check NAME RESULT-OF-TEST(0 pass) [why]
  if [ "$2" -eq 0 ]; then
    echo "PASS  $1"
    passed=$((passed + 1))
  else
    echo "FAIL  $1${3:+: $3}"
    failed=$((failed + 1))
  fi
}

# win DIR NAME ARGS...: runs brevix.exe in DIR; console in $work/NAME.out (CR LF line ends made
# LF, as the Windows console writes them), exit status in $work/NAME.status.
win() {
  local dir=$1 name=$2
  shift 2
  local status=0
  (cd "$dir" && wine "$exe" "$@" >"$work/$name.raw" 2>>"$work/wine.log") || status=$?
  sed 's/\r$//' "$work/$name.raw" >"$work/$name.out"
  echo "$status" >"$work/$name.status"
}
# lin DIR NAME ARGS...: the same with the native brevix.
lin() {
  local dir=$1 name=$2
  shift 2
  local status=0
  (cd "$dir" && "$native" "$@" >"$work/$name.out") || status=$?
  echo "$status" >"$work/$name.status"
}
# same_run A B: both runs printed the same console and ended with the same status.
same_run() {
  if cmp -s "$work/$1.out" "$work/$2.out" && cmp -s "$work/$1.status" "$work/$2.status"; then
    return 0
  fi
  {
    echo "runs $1 and $2: exit status $(cat "$work/$1.status") and $(cat "$work/$2.status")"
    diff -a "$work/$1.out" "$work/$2.out"
  } >>"$work/diff.log" 2>&1
  return 1
}
# same_tree A B: the same files with the same bytes, nothing more or less.
same_tree() {
  diff -r "$1" "$2" >>"$work/diff.log" 2>&1
}
# A Windows path (drive Z: is the Linux root under Wine).
winpath() {
  local p=${1//\//\\}
  echo "Z:$p"
}

# The archive: one folder with every shipped executable and its manual page as text, the README,
# the licence and the JSON Schema of brevix-export, the texts in CR LF lines.
r=0
{
  for f in build-windows/*.exe; do
    name=${f##*/}
    echo "brevix-$version-win64/$name"
    echo "brevix-$version-win64/${name%.exe}.txt"
  done
  echo "brevix-$version-win64/LICENSE.txt"
  echo "brevix-$version-win64/README.txt"
  echo "brevix-$version-win64/guide.schema.json"
} | LC_ALL=C sort >"$work/archive-want"
(cd "$work/unpacked" && find . -mindepth 1 ! -type d | sed 's|^\./||' | LC_ALL=C sort) \
  >"$work/archive-got"
diff -u "$work/archive-want" "$work/archive-got" >>"$work/diff.log" 2>&1 || r=1
sed 's/$/\r/' LICENSE | cmp -s - "$folder/LICENSE.txt" || r=1
sed 's/$/\r/' README.md | cmp -s - "$folder/README.txt" || r=1
grep -q "^Brevix $version .*BREVIX(1)"$'\r'"\$" "$folder/brevix.txt" || r=1
check "$archive holds $(sed 's|.*/||' "$work/archive-got" | paste -sd ' ')" $r

echo "== checks under Wine from the unpacked archive (first run sets up the Wine prefix)"

# Each program names the build's version on the first line of --version.
r=0
for f in "$folder"/*.exe; do
  name=${f##*/}
  (cd "$work" && wine "$f" --version >"$work/version.out" 2>>"$work/wine.log") || true
  first=$(sed -n '1s/\r$//p' "$work/version.out")
  [ "$first" = "${name%.exe} $version" ] || {
    r=1
    echo "$name --version begins with '$first'" >>"$work/diff.log"
  }
done
check "every program's --version begins with '<program> $version'" $r

# Imports: only DLLs that come with Windows.
bad_dlls=""
for f in "$folder"/*.exe; do
  bad_dlls+=$(x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p' |
    grep -viE '^(kernel32|msvcrt|user32|advapi32|shell32|ws2_32|ucrtbase|ntdll|api-ms-win-.*)\.dll$' |
    sed "s|^|${f##*/}:|" || true)
done
check "executables need no DLL beyond Windows' own" "$([ -z "$bad_dlls" ] && echo 0 || echo 1)" \
  "$bad_dlls"

# The sample guide converts to exactly examples/expected/, with the native console.
mkdir -p "$work/n1" "$work/w1" "$work/expected"
cp examples/DEMO.ng "$work/n1/" && cp examples/DEMO.ng "$work/w1/"
cp examples/expected/* "$work/expected/" && cp examples/DEMO.ng "$work/expected/"
lin "$work/n1" n1 DEMO.ng
win "$work/w1" w1 DEMO.ng
r=0
same_tree "$work/expected" "$work/w1" || r=1
same_run n1 w1 || r=1
check "sample guide DEMO.ng gives examples/expected/ and the native console" $r
# The console follows Windows' convention: every line ends in CR LF, written once.
r=0
sed 's/$/\r/' "$work/n1.out" | cmp -s - "$work/w1.raw" || r=1
check "console lines end in CR LF under Windows" $r

# The HTML edition: the sample guide's site is exactly the one checked in.
mkdir -p "$work/h1"
cp examples/DEMO.ng "$work/h1/"
status=0
(cd "$work/h1" && wine "$html_exe" -o site DEMO.ng \
  >"$work/h1.out" 2>>"$work/wine.log") || status=$?
r=0
[ "$status" = 0 ] || r=1
same_tree examples/DEMO-html "$work/h1/site" || r=1
check "brevix-html.exe: the sample guide's site is exactly examples/DEMO-html/" $r

# The other reading editions: the sample guide's JSON, Markdown and text are the checked-in ones,
# and the JSON on standard output has no CR before its line ends.
mkdir -p "$work/x1"
cp examples/DEMO.ng "$work/x1/"
r=0
for f in json:json markdown:md text:txt; do
  (cd "$work/x1" && wine "$root/build-windows/brevix-export.exe" -f "${f%%:*}" DEMO.ng \
    >>"$work/x1.out" 2>>"$work/wine.log") || r=1
  cmp -s "examples/DEMO.${f##*:}" "$work/x1/DEMO.${f##*:}" || r=1
done
(cd "$work/x1" && wine "$root/build-windows/brevix-export.exe" -f json -o - DEMO.ng \
  >"$work/x1.json" 2>>"$work/wine.log") || r=1
cmp -s examples/DEMO.json "$work/x1.json" || r=1
check "brevix-export.exe: the sample guide's JSON, Markdown and text are examples/DEMO.*" $r

# A generated guide of a few megabytes: the same files and console as the native run.
mkdir -p "$work/n2" "$work/w2"
build/mkguide --size 4M --seed 7 "$work/n2/GUIDE.ng"
cp "$work/n2/GUIDE.ng" "$work/w2/"
lin "$work/n2" n2 GUIDE
win "$work/w2" w2 GUIDE
r=0
same_tree "$work/n2" "$work/w2" || r=1
same_run n2 w2 || r=1
check "generated guide of $(($(stat -c %s "$work/n2/GUIDE.ng") / 1000)) kB: same files and console as Linux" $r

# Directory parts with '\' and a drive prefix: the outputs go beside the database, named from
# the base name alone; the console is that of a plain run.
# (Each run has a directory of its own; Windows would drop a trailing point from its name.)
n=0
for c in 'sub\DEMO.ng|sub' 'Z:DEMO|.' 'sub\deeper\DEMO.ng|sub/deeper' "ABS|abs/sub"; do
  arg=${c%%|*}
  where=${c#*|}
  n=$((n + 1))
  d=$work/w3-$n
  mkdir -p "$d/$where"
  cp examples/DEMO.ng "$d/$where/"
  [ "$arg" = ABS ] && arg="$(winpath "$d/abs/sub")\\DEMO.ng"
  win "$d" w3 "$arg"
  [ "${c%%|*}" = ABS ] && arg='Z:\...\abs\sub\DEMO.ng'
  rm -rf "$work/expected-here" && mkdir -p "$work/expected-here/$where"
  cp "$work/expected"/* "$work/expected-here/$where/"
  r=0
  same_tree "$work/expected-here" "$d" || r=1
  same_run n1 w3 || r=1
  check "path $arg writes into $where/" $r
done

# -o DIR: a new directory, created with its parents, relative with '\' and absolute.
for c in '-o|out\x|out/x' '--output-dir|Z:|abs/o' '--output-dir=|out\y|out/y'; do
  IFS='|' read -r opt dir where <<<"$c"
  n=$((n + 1))
  d=$work/w4-$n
  mkdir -p "$d"
  cp examples/DEMO.ng "$d/"
  [ "$dir" = Z: ] && dir=$(winpath "$d/$where")
  if [ "$opt" = --output-dir= ]; then
    win "$d" w4 "--output-dir=$dir" DEMO.ng
  else
    win "$d" w4 "$opt" "$dir" DEMO.ng
  fi
  [ "$dir" = "${dir#Z:}" ] || dir='Z:\...\abs\o'
  rm -rf "$work/expected-here" && mkdir -p "$work/expected-here/$where"
  cp examples/expected/* "$work/expected-here/$where/" && cp examples/DEMO.ng "$work/expected-here/"
  r=0
  same_tree "$work/expected-here" "$d" || r=1
  same_run n1 w4 || r=1
  check "${opt%=} ${dir} writes into $where/" $r
done

# An output directory that cannot be created (a file stands in its path): the message, exit
# status 1 and no file written, as on Linux.
mkdir -p "$work/n7" "$work/w7"
cp examples/DEMO.ng "$work/n7/" && cp examples/DEMO.ng "$work/w7/"
lin "$work/n7" n7 -o DEMO.ng/x DEMO
win "$work/w7" w7 -o 'DEMO.ng\x' DEMO
sed 's|DEMO.ng/x|DEMO.ng\\x|g' "$work/n7.out" >"$work/n7-win.out" && cp "$work/n7.status" "$work/n7-win.status"
r=0
same_run n7-win w7 || r=1
same_tree "$work/n7" "$work/w7" || r=1
[ "$(cat "$work/w7.status")" = 1 ] || r=1
check "-o DEMO.ng\\x that cannot be created: message, status 1, no file, as on Linux" $r

# A guide cut off in the middle: the same error report, exit status 1 and files as Linux.
for cut in 1000 2500000; do
  mkdir -p "$work/n5-$cut" "$work/w5-$cut"
  if [ "$cut" -lt 2000 ]; then src=examples/DEMO.ng; else src=$work/n2/GUIDE.ng; fi
  head -c "$cut" "$src" >"$work/n5-$cut/CUT.ng"
  cp "$work/n5-$cut/CUT.ng" "$work/w5-$cut/"
  lin "$work/n5-$cut" n5 CUT
  win "$work/w5-$cut" w5 CUT
  r=0
  same_tree "$work/n5-$cut" "$work/w5-$cut" || r=1
  same_run n5 w5 || r=1
  [ "$(cat "$work/w5.status")" = 1 ] || r=1
  grep -q '^ERROR [0-9] !' "$work/w5.out" || r=1
  check "guide cut off after $cut bytes: error report and status 1 as on Linux" $r
done

# A missing database is named as it was given.
mkdir -p "$work/w6/sub" "$work/n6/sub"
lin "$work/n6" n6 sub/NONE
win "$work/w6" w6 'sub\NONE'
sed 's|sub/NONE|sub\\NONE|g' "$work/n6.out" >"$work/n6-win.out" && cp "$work/n6.status" "$work/n6-win.status"
r=0
same_run n6-win w6 || r=1
grep -qF "cannot read 'sub\\NONE.ng'" "$work/w6.out" || r=1
check "missing database sub\\NONE: message names sub\\NONE.ng, status as on Linux" $r

# Names outside the ANSI code page, through the wide command line and the wide file API: the
# same files (the prefix four characters, counted in UTF-8) and console as Linux.
n=0
for c in 'Привет.ng|' '東京|' 'Übersicht.ng|' 'DEMO.ng|-o Привет' 'PROFILE|'; do
  name=${c%%|*}
  opts=${c#*|}
  n=$((n + 1))
  mkdir -p "$work/n8-$n" "$work/w8-$n"
  db=${name%.ng}.ng
  arg=$name
  if [ "$name" = PROFILE ]; then  # a user profile folder, by its absolute path
    db=東京.ng
    mkdir -p "$work/n8-$n/Users/Jörg Müller/Документы" "$work/w8-$n/Users/Jörg Müller/Документы"
    db="Users/Jörg Müller/Документы/$db"
  fi
  cp examples/DEMO.ng "$work/n8-$n/$db" && cp examples/DEMO.ng "$work/w8-$n/$db"
  # shellcheck disable=SC2086 # the options are words
  if [ "$name" = PROFILE ]; then
    lin "$work/n8-$n" n8 "$work/n8-$n/$db"
    win "$work/w8-$n" w8 "$(winpath "$work/w8-$n/$db")"
    arg='Z:\...\Users\Jörg Müller\Документы\東京.ng'
  else
    lin "$work/n8-$n" n8 $opts "$name"
    win "$work/w8-$n" w8 $opts "$name"
  fi
  r=0
  same_tree "$work/n8-$n" "$work/w8-$n" || r=1
  same_run n8 w8 || r=1
  [ "$(cat "$work/w8.status")" = 0 ] || r=1
  made=$(cd "$work/w8-$n" && find . -name '*_003' | head -n 1)
  check "${opts:+$opts }$arg: the same files (${made##*/}, ...) and console as Linux" $r
done

# The site of a guide named outside the ANSI code page: the same pages under the same names.
mkdir -p "$work/n9" "$work/w9"
cp examples/DEMO.ng "$work/n9/Привет.ng" && cp examples/DEMO.ng "$work/w9/Привет.ng"
(cd "$work/n9" && "$root/build/brevix-html" Привет.ng >"$work/n9.out")
status=0
(cd "$work/w9" && wine "$html_exe" Привет.ng >"$work/w9.raw" \
  2>>"$work/wine.log") || status=$?
sed -e 's/\r$//' -e 's|\\index.html$|/index.html|' "$work/w9.raw" >"$work/w9.out"
r=0
[ "$status" = 0 ] || r=1
same_tree "$work/n9" "$work/w9" || r=1
cmp -s "$work/n9.out" "$work/w9.out" || r=1
[ -f "$work/w9/Привет-html/Прив_000.html" ] || r=1
check "brevix-html.exe Привет.ng: the same site (Привет-html/Прив_000.html, ...) as Linux" $r

# Collections: a folder with -r and -j 2 (one guide after the other where MinGW has no threads):
# the same directories, files and console as Linux, for the conversion and for the library.
mkdir -p "$work/n10/guides/sub" "$work/w10/guides/sub"
for d in n10 w10; do
  cp examples/DEMO.ng "$work/$d/guides/DEMO.ng"
  cp examples/DEMO.ng "$work/$d/guides/sub/DEMOTWO.ng"
  head -c 1000 examples/DEMO.ng >"$work/$d/guides/sub/CUT.ng"
done
lin "$work/n10" n10 -j 2 -o out -r guides
win "$work/w10" w10 -j 2 -o out -r guides
r=0
same_tree "$work/n10" "$work/w10" || r=1
same_run n10 w10 || r=1
[ -f "$work/w10/out/DEMOTWO/DEMO_003" ] || r=1
check "brevix.exe -j 2 -o out -r guides: the same directories, files and console as Linux" $r
status=0
(cd "$work/n10" && "$root/build/brevix-html" -j 2 -o lib -r guides >"$work/n11.out" 2>&1) || true
(cd "$work/w10" && wine "$html_exe" -j 2 -o lib -r guides >"$work/w11.raw" 2>>"$work/wine.log") ||
  status=$?
sed -e 's/\r$//' -e 's|\\index.html$|/index.html|' "$work/w11.raw" >"$work/w11.out"
r=0
[ "$status" = 2 ] || r=1
same_tree "$work/n10" "$work/w10" || r=1
grep -v '^brevix-html: ' "$work/n11.out" | cmp -s - "$work/w11.out" || r=1
[ -f "$work/w10/lib/DEMOTWO/DEMO_001.html" ] && [ -f "$work/w10/lib/library-index.js" ] || r=1
check "brevix-html.exe -j 2 -o lib -r guides: the same library and console as Linux" $r

# /? is the help, as in Windows' own programs.
for p in brevix brevix-html; do
  status=0
  (cd "$work" && wine "$root/build-windows/$p.exe" '/?' >"$work/help.raw" 2>>"$work/wine.log") ||
    status=$?
  r=0
  [ "$status" = 0 ] || r=1
  sed 's/\r$//' "$work/help.raw" | cmp -s - <("$root/build/$p" --help) || r=1
  check "$p.exe /? shows the help" $r
done

end=$(date +%s.%N)
times=$(awk -v a="$start" -v b="$built" -v c="$end" \
  'BEGIN { printf "%.1f s (builds %.1f s, checks under Wine %.1f s)", c - a, b - a, c - b }')
echo "windows checks: $passed passed, $failed failed in $times"
if [ "$failed" -gt 0 ]; then
  echo "differences:" && head -n 40 "$work/diff.log" 2>/dev/null || true
  exit 1
fi
