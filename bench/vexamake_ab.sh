#!/usr/bin/env bash
# Interleaved runs of two builds of bench_vexamake (before and after a change) on one clip:
# prints each run's line, the medians of encode frames per second (by the clock, and per second
# of processor time, which a busy machine disturbs less), their ratios, and whether both made
# the same bitstreams. A program ending in .exe runs under wine64 (start the test session first,
# or set WINEPREFIX).
# usage: bench/vexamake_ab.sh OLD_PROGRAM NEW_PROGRAM [RUNS] [W H FRAMES BUDGET THREADS]
set -eu
old=$1 new=$2 runs=${3:-5}
shift 2; [ $# -gt 0 ] && shift
args=("${@:-}")
[ ${#args[@]} -eq 5 ] || args=(640 480 10 12000 1)
run() {
  case "$1" in
    *.exe) WINEDEBUG=-all /usr/lib/wine/wine64 "$1" --encode "${args[@]}" ;;
    *) "$1" --encode "${args[@]}" ;;
  esac
}
median() { cut -d' ' -f"$1" | sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
: >"${TMPDIR:-/tmp}/ab-old.$$"; : >"${TMPDIR:-/tmp}/ab-new.$$"
trap 'rm -f "${TMPDIR:-/tmp}"/ab-old.$$ "${TMPDIR:-/tmp}"/ab-new.$$' EXIT
sums=""
for i in $(seq "$runs"); do
  for which in old new; do
    prog=$old; [ $which = new ] && prog=$new
    line=$(run "$prog" | tr -d '\r')
    sums="$sums $(echo "$line" | sed 's/.*md5 //')"
    echo "$line" | awk '{print $2, $4}' >>"${TMPDIR:-/tmp}/ab-$which.$$"
    echo "run $i $which: $line"
  done
done
a=$(median 1 <"${TMPDIR:-/tmp}/ab-old.$$"); b=$(median 1 <"${TMPDIR:-/tmp}/ab-new.$$")
ca=$(median 2 <"${TMPDIR:-/tmp}/ab-old.$$"); cb=$(median 2 <"${TMPDIR:-/tmp}/ab-new.$$")
same=yes; [ "$(echo $sums | tr ' ' '\n' | sort -u | wc -l)" = 1 ] || same=NO
printf 'clip %s: median encode/s old %s new %s, ratio %.2f; per cpu-second old %s new %s, ratio %.2f; same bitstreams: %s\n' \
  "${args[*]}" "$a" "$b" "$(echo "$b / $a" | bc -l)" "$ca" "$cb" "$(echo "$cb / $ca" | bc -l)" "$same"
