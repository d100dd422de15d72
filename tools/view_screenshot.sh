#!/usr/bin/env bash
# A picture of brevix-view's screen, for the README: runs the viewer in a tmux pane, sends the
# keys given, takes the pane with its colours (capture-pane -e), writes it as an HTML page of
# coloured spans and photographs that in headless Chromium.
#   tools/view_screenshot.sh BUILD_DIR DATABASE OUT.png [COLSxROWS] [KEYS...]
# Each KEYS argument is one tmux send-keys call (a moment apart), for example "F10 Down Enter".
set -euo pipefail
build=$1
db=$2
out=$3
size=${4:-80x24}
shift $(($# < 4 ? $# : 4))
cols=${size%x*}
rows=${size#*x}

work=$(mktemp -d)
tmux=(tmux -S "$work/tmux.sock" -f /dev/null)
trap '"${tmux[@]}" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

"${tmux[@]}" new-session -d -x "$cols" -y "$rows" -e LC_ALL=C.UTF-8 \
  "$(realpath "$build")/brevix-view $(printf '%q' "$(realpath "$db")"); sleep 60"
sleep 0.5
for keys in "$@"; do
  # shellcheck disable=SC2086
  "${tmux[@]}" send-keys $keys
  sleep 0.3
done
"${tmux[@]}" capture-pane -e -N -p >"$work/screen.ans"

# SGR sequences into spans: the 16 colours of a dark terminal, bold, dim, underline, reverse.
awk -v cols="$cols" '
BEGIN {
  split("#1c1c1c #cd3131 #0dbc79 #e5e510 #2472c8 #bc3fbc #11a8cd #e5e5e5", normal, " ")
  split("#666666 #f14c4c #23d18b #f5f543 #3b8eea #d670d6 #29b8db #ffffff", bright, " ")
  fgdef = "#d4d4d4"; bgdef = "#1c1c1c"
  print "<!DOCTYPE html><meta charset=\"utf-8\"><style>"
  print "body{margin:0;background:" bgdef "}"
  print "pre{margin:0;padding:10px;font:17px/20px \"DejaVu Sans Mono\",monospace;color:" fgdef "}"
  print "span{display:inline-block;height:20px;vertical-align:top}"
  print "</style><pre>"
  reset()
}
function reset() { fg = ""; bg = ""; bold = 0; dim = 0; ul = 0; rev = 0 }
function esc(s) {
  gsub(/&/, "\\&amp;", s); gsub(/</, "\\&lt;", s); gsub(/>/, "\\&gt;", s); return s
}
function emit(text,   f, b, style) {
  if (text == "") return
  f = fg == "" ? fgdef : fg; b = bg == "" ? bgdef : bg
  if (rev) { t = f; f = b; b = t }
  style = "color:" f ";background:" b
  if (bold) style = style ";font-weight:bold"
  if (dim) style = style ";opacity:0.6"
  if (ul) style = style ";text-decoration:underline"
  printf "<span style=\"%s\">%s</span>", style, esc(text)
}
function sgr(params,   n, p, k, c) {
  if (params == "") params = "0"
  n = split(params, p, ";")
  for (k = 1; k <= n; k++) {
    c = p[k] + 0
    if (c == 0) reset()
    else if (c == 1) bold = 1
    else if (c == 2) dim = 1
    else if (c == 4) ul = 1
    else if (c == 7) rev = 1
    else if (c == 22) { bold = 0; dim = 0 }
    else if (c == 24) ul = 0
    else if (c == 27) rev = 0
    else if (c >= 30 && c <= 37) fg = normal[c - 29]
    else if (c == 39) fg = ""
    else if (c >= 40 && c <= 47) bg = normal[c - 39]
    else if (c == 49) bg = ""
    else if (c >= 90 && c <= 97) fg = bright[c - 89]
    else if (c >= 100 && c <= 107) bg = bright[c - 99]
  }
}
{
  n = split($0, part, "\033\\[")
  emit(part[1])
  for (i = 2; i <= n; i++) {
    m = index(part[i], "m")
    sgr(substr(part[i], 1, m - 1))
    emit(substr(part[i], m + 1))
  }
  printf "\n"
}
END { print "</pre>" }
' "$work/screen.ans" >"$work/screen.html"

width=$((cols * 1024 / 100 + 20))
height=$((rows * 20 + 20))
browser=$(command -v chromium || command -v chromium-browser)
"$browser" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work/profile" --hide-scrollbars --window-size="$width,$height" \
  --screenshot="$(realpath -m "$out")" "file://$work/screen.html" >/dev/null 2>&1
echo "wrote $out ($width x $height)"
