#!/usr/bin/env bash
# Interleaved decode runs of two builds of bench_vexamake (before and after a decoder change) on
# the clip at 640x480, 12000 bytes a frame and 1280x720, 33000 bytes a frame: each run encodes the
# clip once and decodes it PASSES times; prints each run's line, the medians of the runs' median
# frames per second, their ratio, the median of the rounds' own ratios (each round runs both
# builds back to back, so on a machine shared with other work it is the steadier figure), and
# whether both decoded the same planes. A program ending in
# .exe runs under wine64 (start the test session first, or set WINEPREFIX).
# usage: bench/video_decode_ab.sh OLD_PROGRAM NEW_PROGRAM [RUNS] [PASSES] [FRAMES]
set -eu
old=$1 new=$2 runs=${3:-3} passes=${4:-15} frames=${5:-30}
points=${QOR_DECODE_POINTS:-"640x480:12000 1280x720:33000"}
run() {  # program w h budget
  case "$1" in
    *.exe) WINEDEBUG=-all /usr/lib/wine/wine64 "$1" --decode "$2" "$3" "$frames" "$4" "$passes" ;;
    *) "$1" --decode "$2" "$3" "$frames" "$4" "$passes" ;;
  esac
}
median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
for point in $points; do
  size=${point%%:*} budget=${point#*:}
  w=${size%x*} h=${size#*x}
  a=() b=() sums=() ratios=()
  for i in $(seq "$runs"); do
    for which in old new; do
      prog=$old; [ $which = new ] && prog=$new
      line=$(run "$prog" "$w" "$h" "$budget" | tr -d '\r')
      echo "$size run $i $which: $line"
      fps=$(echo "$line" | awk '{print $3}')
      sums+=("$(echo "$line" | sed 's/.*md5 //')")
      if [ $which = old ]; then a+=("$fps"); else b+=("$fps"); fi
    done
    ratios+=("$(echo "${b[$((i - 1))]} / ${a[$((i - 1))]}" | bc -l)")
  done
  ma=$(printf '%s\n' "${a[@]}" | median) mb=$(printf '%s\n' "${b[@]}" | median)
  mr=$(printf '%s\n' "${ratios[@]}" | median)
  same=yes; [ "$(printf '%s\n' "${sums[@]}" | sort -u | wc -l)" = 1 ] || same=NO
  printf '%s at %s bytes a frame: median decode/s old %s new %s, ratio %.2f; median of the rounds'"'"' ratios %.2f; same planes: %s\n' \
    "$size" "$budget" "$ma" "$mb" "$(echo "$mb / $ma" | bc -l)" "$mr" "$same"
done
