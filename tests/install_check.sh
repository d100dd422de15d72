#!/usr/bin/env bash
# Checks what the project ships, from a finished build:
#   install_check.sh man     SOURCE_DIR                 every man page renders without a warning
#   install_check.sh version BUILD_DIR EXECUTABLE...    each program and man page names the
#                                                       build's version
#   install_check.sh install BUILD_DIR EXECUTABLE...    cmake --install gives exactly the files
#   install_check.sh deb     BUILD_DIR EXECUTABLE...    cpack -G DEB packs exactly those files,
#                                                       with its control fields, and lintian
#                                                       finds no error and no warning
# EXECUTABLE... is the list of shipped executables; each comes with its page man/<name>.1.
# Where lintian is missing the deb check ends with status 77 (skipped) after its other checks,
# except in CI (CI=true), where that fails.
set -euo pipefail
mode=$1
dir=$2
shift 2

maintainer="Brevix developers <brevix@users.noreply.example.org>"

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
      echo "share/man/man1/$exe.1.gz"
    done
    echo "share/doc/brevix/LICENSE"
    echo "share/brevix/guide.schema.json"
    echo "share/doc/brevix/README.md"
    echo "share/doc/brevix/changelog.gz"
    echo "share/doc/brevix/copyright"
  } | LC_ALL=C sort
}

# The version the build was configured with, from project() in CMakeLists.txt.
build_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt"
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
  version)
    version=$(build_version)
    [ -n "$version" ] || fail "no project version in $dir/CMakeCache.txt"
    for exe in "$@"; do
      "$dir/$exe" --version >"$work/out" || fail "$exe --version ends with status $?"
      [ "$(head -n 1 "$work/out")" = "$exe $version" ] ||
        fail "$exe --version begins with '$(head -n 1 "$work/out")', not '$exe $version'"
      grep -q "^\.TH .* \"Brevix $version\" " "$dir/shipped/pages/$exe.1" ||
        fail "the header of the man page $exe.1 does not name Brevix $version"
      echo "$exe --version and its man page: $version"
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
    cmp -s "$work/prefix/share/doc/brevix/LICENSE" "$(dirname "$0")/../LICENSE" ||
      fail "the installed LICENSE is not the tree's"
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
    for exe in "$@"; do
      dpkg-deb --contents "$deb" | awk -v f="./usr/bin/$exe" '$6 == f { print $1 }' |
        grep -qx -- '-rwxr-xr-x' || fail "usr/bin/$exe is not -rwxr-xr-x in the package"
    done
    echo "${deb##*/} holds exactly: $(tr '\n' ' ' <"$work/want")"

    # The control fields.
    version=$(build_version)
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = brevix ] || fail "package name is not brevix"
    [ "$(field Version)" = "$version" ] || fail "version $(field Version), not $version"
    [ "$(field Maintainer)" = "$maintainer" ] || fail "maintainer '$(field Maintainer)'"
    [ "$(field Section)" = utils ] || fail "section '$(field Section)'"
    [ "$(field Priority)" = optional ] || fail "priority '$(field Priority)'"
    [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "wrong architecture"
    field Depends | grep -q 'libc6' || fail "no dependency on the C library"
    # A synopsis, then a long description that names every shipped program.
    field Description >"$work/description"
    [ "$(wc -l <"$work/description")" -gt 2 ] || fail "no long description"
    for exe in "$@"; do
      grep -q "^  - $exe " "$work/description" || fail "the description does not name $exe"
    done
    echo "control: $(field Package) $(field Version), $(field Section)/$(field Priority)," \
      "maintainer $(field Maintainer)"
    # The latest changelog entry is this version.
    dpkg-deb -x "$deb" "$work/root"
    head=$(gzip -dc "$work/root/usr/share/doc/brevix/changelog.gz" | head -n 1)
    [ "$head" = "brevix ($version) unstable; urgency=medium" ] ||
      fail "the changelog begins with '$head', not with version $version"

    # lintian: errors and warnings fail; informational tags are shown.
    if ! command -v lintian >/dev/null; then
      if [ "${CI:-}" = true ]; then
        fail "lintian is missing; .ci/run installs it"
      fi
      echo "!!! lintian SKIPPED: Debian package lintian missing (apt-get install -y lintian)"
      exit 77
    fi
    status=0
    lintian --fail-on error,warning --display-info --pedantic "$deb" >"$work/lintian" \
      2>"$work/lintian.err" || status=$?
    sed 's/^/lintian: /' "$work/lintian"
    if [ "$status" -ne 0 ] || grep -q '^[EW]:' "$work/lintian"; then
      cat "$work/lintian.err" >&2
      fail "lintian ends with status $status on ${deb##*/}"
    fi
    echo "lintian: no error, no warning"
    ;;
  *)
    fail "unknown mode '$mode'"
    ;;
esac
