#!/usr/bin/env bash
# Builds the native and x64 trees and runs every benchmark program of bench/, natively and under
# wine. Figures go to standard output; nothing here is a test.
# usage: tools/bench.sh [NAME_FILTER]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
filter=${1:-}
bash "$root/tools/setup-deps.sh"
"$root/tools/build.sh" bench "$root/build/bench-native" >/dev/null
"$root/tools/build.sh" x64 >/dev/null
names=$(sed -n 's/^ *qor_bench(\([A-Za-z0-9_]*\).*/\1/p' "$root"/bench/CMakeLists.txt 2>/dev/null | sort -u)
run_all() {
  for n in $names; do
    case "$n" in *"$filter"*) ;; *) continue ;; esac
    if [ -x "$root/build/bench-native/bin/$n" ]; then
      echo "== $n (native)"
      "$root/build/bench-native/bin/$n"
    fi
    if [ -f "$root/build/x64/bin/$n.exe" ]; then
      echo "== $n (wine)"
      /usr/lib/wine/wine64 "$root/build/x64/bin/$n.exe"
    fi
  done
}
export -f run_all 2>/dev/null || true
WINEPREFIX=$root/build/x64/wineprefix WINEDEBUG=-all \
  "$root/tests/harness/session" --prefix "$root/build/x64/wineprefix" bash -c "$(declare -f run_all); names='$names' filter='$filter' root='$root' run_all"
