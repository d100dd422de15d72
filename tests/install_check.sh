#!/usr/bin/env bash
# Checks what the project ships, from a finished build:
#   install_check.sh man     SOURCE_DIR                 every man page renders without a warning
#   install_check.sh install BUILD_DIR EXECUTABLE...    cmake --install gives exactly the files
#   install_check.sh deb     BUILD_DIR EXECUTABLE...    cpack -G DEB packs exactly those files
# EXECUTABLE... is the list of shipped executables; each comes with its page man/<name>.1.
set -euo pipefail
mode=$1
dir=$2
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The files every installation holds, relative to its prefix, sorted.
expected_files() {
  {
    for exe in "$@"; do
      echo "bin/$exe"
      echo "share/man/man1/$exe.1"
    done
    echo "share/brevix/guide.schema.json"
    echo "share/doc/brevix/README.md"
  } | LC_ALL=C sort
}

case $mode in
  man)
    pages=("$dir"/man/*.1)
    [ -e "${pages[0]}" ] || fail "no man page in $dir/man"
    for page in "${pages[@]}"; do
      if ! groff -man -ww -z "$page" 2>"$work/warnings" || [ -s "$work/warnings" ]; then
        cat "$work/warnings" >&2
        fail "$page does not render cleanly"
      fi
      echo "renders without warnings: ${page##*/}"
    done
    ;;
  install)
    cmake --install "$dir" --prefix "$work/prefix" >"$work/log" || {
      cat "$work/log" >&2
      fail "cmake --install failed"
    }
    (cd "$work/prefix" && find . -mindepth 1 ! -type d | sed 's|^\./||' | LC_ALL=C sort) \
      >"$work/got"
    expected_files "$@" >"$work/want"
    diff -u "$work/want" "$work/got" || fail "installed files differ from the expected ones"
    for exe in "$@"; do
      [ -x "$work/prefix/bin/$exe" ] || fail "bin/$exe is not executable"
      "$work/prefix/bin/$exe" --version >/dev/null || fail "installed $exe --version fails"
    done
    echo "installed exactly: $(tr '\n' ' ' <"$work/want")"
    ;;
  deb)
    cpack -G DEB --config "$dir/CPackConfig.cmake" -B "$work/pkg" >"$work/log" || {
      cat "$work/log" >&2
      fail "cpack -G DEB failed"
    }
    debs=("$work"/pkg/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb"
    deb=${debs[0]}
    # The file entries of `dpkg-deb --contents`, without the leading "./usr/".
    dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' |
      LC_ALL=C sort >"$work/got"
    expected_files "$@" >"$work/want"
    diff -u "$work/want" "$work/got" || fail "${deb##*/} holds other files than expected"
    dpkg-deb --contents "$deb" | awk '$6 == "./usr/bin/brevix" { print $1 }' |
      grep -qx -- '-rwxr-xr-x' || fail "usr/bin/brevix is not -rwxr-xr-x in the package"
    [ "$(dpkg-deb -f "$deb" Package)" = brevix ] || fail "package name is not brevix"
    [ "$(dpkg-deb -f "$deb" Maintainer)" = "Brevix developers" ] || fail "wrong maintainer"
    [ -n "$(dpkg-deb -f "$deb" Version)" ] || fail "no version"
    [ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no description"
    echo "${deb##*/} holds exactly: $(tr '\n' ' ' <"$work/want")"
    ;;
  *)
    fail "unknown mode '$mode'"
    ;;
esac
