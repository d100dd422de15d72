#!/usr/bin/env bash
# The layer rule refuses an include across the layers: a reading-layer file that includes a
# header of the conversion, or an edition that includes another edition's, stops the build;
# includes of the layers below pass.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check() {  # check LAYER ALLOWED INCLUDE -> status of the include check
  printf '#include "%s"\n' "$3" >"$work/file.cpp"
  cmake -DLAYER="$1" -DALLOWED="$2" -DFILES="$work/file.cpp" -DSTAMP="$work/stamp" \
    -P "$source_dir/cmake/check_includes.cmake" >"$work/log" 2>&1
}
expect() {  # expect pass|fail LAYER ALLOWED INCLUDE
  local want=$1
  shift
  if check "$@"; then got=pass; else got=fail; fi
  if [ "$got" != "$want" ]; then
    cat "$work/log" >&2
    echo "FAIL: layer $1 including $3 should $want" >&2
    exit 1
  fi
}
expect fail guide "guide|input" convert/run_state.h
expect fail html "html|cli|guide|input" convert/driver.h
expect fail convert "convert|cli|guide|input" html/site.h
expect fail input input guide/guide.h
expect pass guide "guide|input" input/sections.h
expect pass html "html|cli|guide|input" cli/out_file.h
echo "the layer rule refuses includes across the layers"
