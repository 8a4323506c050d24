#!/usr/bin/env bash
# The frame encoder's gain from threads: bench_vexamake --encode at 1 thread and at the other
# counts turn about, median encode frames per second by the clock, and each count's ratio to one
# thread. Clock figures need a quiet machine: the load before and after is printed. A program
# ending in .exe runs under wine64 (start the test session first, or set WINEPREFIX).
# usage: bench/vexamake_threads.sh PROGRAM [ROUNDS] [W H FRAMES BUDGET] [THREADS...]
#   defaults: 5 rounds, 640 480 20 12000, threads 8
set -eu
prog=$1 rounds=${2:-5}
shift
[ $# -gt 0 ] && shift
clip=(640 480 20 12000)
if [ $# -ge 4 ]; then clip=("$1" "$2" "$3" "$4"); shift 4; fi
counts=("${@:-8}")
run() {
  case "$prog" in
    *.exe) WINEDEBUG=-all /usr/lib/wine/wine64 "$prog" --encode "${clip[@]}" "$1" ;;
    *) "$prog" --encode "${clip[@]}" "$1" ;;
  esac
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
echo "before: $(uptime | sed 's/.*load/load/')"
for r in $(seq "$rounds"); do
  for t in 1 "${counts[@]}"; do
    echo "$t $(run "$t" | tr -d '\r' | awk '{ print $2 }')" >>"$out"
  done
done
echo "after: $(uptime | sed 's/.*load/load/')"
one=$(awk '$1 == 1 { print $2 }' "$out" | median)
printf 'clip %s: 1 thread %s frames/s' "${clip[*]}" "$one"
for t in "${counts[@]}"; do
  m=$(awk -v t="$t" '$1 == t { print $2 }' "$out" | median)
  printf ', %s threads %s (%.2fx)' "$t" "$m" "$(echo "$m / $one" | bc -l)"
done
printf '\n'
