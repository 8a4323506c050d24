#!/usr/bin/env bash
# The Vexa compressor next to VP8 (vpxenc and vpxdec of Debian's vpx-tools) on one synthetic clip
# at the same bytes per frame. Both are timed the same way: as whole processes reading the clip
# from a file and writing the compressed file (vexa: bench_vexamake --make, through the exported
# functions under wine; natively through the same steps without the file writer), by processor
# time (user + system) for one thread and by the clock for more (processor time does not fall
# with more threads: it tells the work, the clock tells the wait), with the start-up run
# subtracted: frames per second = (FRAMES - 1) / (time of FRAMES frames - time of 1 frame), the
# median over interleaved rounds. Prints encode frames per second at each thread count, bytes
# per frame, PSNR of Y, decode frames per second (processor time), and for each clip and thread
# count the ratio of vexa to vpxenc --good --cpu-used=0 (VP8's slowest, best mode) and to --rt
# --cpu-used=-8 (real time, not adapting to the load), of the medians and, steadier where the
# processors change speed, the median of each round's own ratio (a round runs every coder at every
# thread count back to back). The clock figures need a quiet machine.
# Benchmark only: no build or test uses vpx-tools. Its set-up line is the one below.
# usage: bench/vexamake_vs_vp8.sh [BENCH_DIR] [FRAMES] [X64_DIR]
#   BENCH_DIR  an optimised native tree (tools/build.sh bench; default build/bench-native)
#   FRAMES     at least 60 (default 60)
#   X64_DIR    an x64 tree with bench_vexamake.exe (default build/x64; skipped when missing)
#   QOR_VP8_POINTS="WxH:BYTES ..." the sizes and bytes per frame
#   QOR_VP8_THREADS="1 8"  the thread counts; QOR_VP8_ROUNDS=5  the interleaved rounds
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build/bench-native}
frames=${2:-60}
x64=${3:-$root/build/x64}
points=${QOR_VP8_POINTS:-"640x480:4000 640x480:12000 1280x720:4000 1280x720:12000 1280x720:33000"}
threads_list=${QOR_VP8_THREADS:-"1 8"}
rounds=${QOR_VP8_ROUNDS:-5}
[ "$frames" -ge 60 ] || { echo "FRAMES must be at least 60" >&2; exit 2; }
dir=$(cd "$dir" && pwd)
x64=$(cd "$x64" 2>/dev/null && pwd || echo "$x64")
wine_bench=$x64/bin/bench_vexamake.exe

# The wine runs need a test session (display, prefix, wineserver): the whole script runs inside
# one, so that its start-up is paid once and not in any timing.
if [ -f "$wine_bench" ] && [ -z "${QOR_VP8_IN_SESSION:-}" ]; then
  # Set-up of this benchmark only.
  command -v vpxenc >/dev/null ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends vpx-tools >/dev/null
  [ -x "$dir/bin/bench_vexamake" ] || "$root/tools/build.sh" bench "$dir" bench_vexamake >/dev/null
  QOR_VP8_IN_SESSION=1 exec "$root/tests/harness/session" --prefix "$x64/wineprefix" \
    bash "$0" "$dir" "$frames" "$x64"
fi
command -v vpxenc >/dev/null ||
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends vpx-tools >/dev/null
[ -x "$dir/bin/bench_vexamake" ] || "$root/tools/build.sh" bench "$dir" bench_vexamake >/dev/null
bench=$dir/bin/bench_vexamake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wheres=native
[ -f "$wine_bench" ] && wheres="native wine"

# Processor seconds (user + system) and seconds by the clock of one command, its output dropped.
cpu() {
  /usr/bin/time -f "%U %S %e" -o "$work/time" "$@" >/dev/null 2>&1 </dev/null ||
    { echo "failed: $*" >&2; exit 1; }
  awk '{ printf "%.4f %.4f\n", $1 + $2, $3 }' "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
field() { echo "$1" | awk -v k="$2" '{ for (i = 1; i < NF; ++i) if ($i == k) { print $(i + 1); exit } }'; }

# One encode of n frames by one coder: where (native, wine, good, rt), threads, n.
encode() {
  local where=$1 t=$2 n=$3
  case "$where" in
    native) cpu "$bench" --make "$work/clip.bgra" "$w" "$h" "$n" "$budget" "$t" "$work/out.vxa" ;;
    wine) cpu /usr/lib/wine/wine64 "$wine_bench" --make "$work/clip.bgra" "$w" "$h" "$n" "$budget" \
            "$t" "$work/out.vxa" ;;
    good|rt)
      local setting=(--good --cpu-used=0)
      [ "$where" = rt ] && setting=(--rt --cpu-used=-8)
      # VP8 spreads its work over threads only with token partitions.
      local parts=0
      [ "$t" -gt 1 ] && parts=3
      cpu vpxenc --codec=vp8 "${setting[@]}" --end-usage=cbr --target-bitrate="$kbps" \
        --kf-max-dist=30 --threads="$t" --token-parts="$parts" --limit="$n" -q \
        -o "$work/out.ivf" "$work/clip.y4m" ;;
  esac
}

coders="$wheres good rt"
echo "$frames frames at 30 per second, a key frame every 30; whole processes, x1 by processor time,"
echo "more threads by the clock, the run of 1 frame subtracted; medians of $rounds interleaved rounds"
echo "(uptime: $(uptime | sed 's/.*load/load/'))"
for point in $points; do
  size=${point%%:*} budget=${point#*:}
  w=${size%x*} h=${size#*x}
  kbps=$(( budget * 8 * 30 / 1000 ))
  echo "== $size, $budget bytes per frame ($kbps kbit/s)"
  "$bench" --clip "$w" "$h" "$frames" "$work/clip.y4m"
  "$bench" --clip-bgra "$w" "$h" "$frames" "$work/clip.bgra"
  : >"$work/fps"
  # A round runs every coder at every thread count back to back, so that the ratios within a
  # round compare runs made at nearly the same time.
  for r in $(seq "$rounds"); do
    for t in $threads_list; do
      for c in $coders; do
        whole=$(encode "$c" "$t" "$frames")
        one=$(encode "$c" "$t" 1)
        # By processor time for one thread, by the clock for more.
        col=1
        [ "$t" -gt 1 ] && col=2
        echo "$c $t $r $(echo "$whole $one" | awk -v n="$frames" -v k="$col" \
          '{ a = $k; b = $(k + 2); print (a > b ? (n - 1) / (a - b) : 0) }')" >>"$work/fps"
      done
    done
  done
  fps() { awk -v c="$1" -v t="$2" '$1 == c && $2 == t { print $4 }' "$work/fps" | median; }
  # The median of the rounds' own ratios of coder $1 at $2 threads to coder $3 at $4 threads: on
  # a machine whose processors change speed from minute to minute, the steadier figure.
  rounds_ratio() {
    awk -v c1="$1" -v t1="$2" -v c2="$3" -v t2="$4" '
      $1 == c1 && $2 == t1 { a[$3] = $4 }
      $1 == c2 && $2 == t2 { b[$3] = $4 }
      END { for (r in a) if (b[r] > 0) print a[r] / b[r] }' "$work/fps" | median |
      awk '{ printf "%.2f", $1 }'
  }
  # Quality, once: vexa's bitstreams are the same at every thread count and in both builds (the
  # native run writes the packets the Windows build writes after its header and index: checked
  # here, so that the two are timed doing the same work). The bytes and PSNR are those of the
  # files made; the decode figure is of the frame encoder's stream at the budget itself.
  made=$("$bench" --make "$work/clip.bgra" "$w" "$h" "$frames" "$budget" 8 "$work/native.vxa" --report)
  vexa_bytes=$(field "$made" bytes) vexa_psnr=$(field "$made" Y)
  vexa_dec=$(field "$("$bench" --encode "$w" "$h" "$frames" "$budget" 8)" decode/s)
  if [ -f "$wine_bench" ]; then
    encode wine 8 "$frames" >/dev/null
    tail -c +$((44 + 4 * (frames + 1) + 1)) "$work/out.vxa" | cmp -s - "$work/native.vxa" ||
      { echo "the Windows build and the native build made different frames" >&2; exit 1; }
  fi
  for c in good rt; do
    encode "$c" 1 "$frames" >/dev/null
    bytes=$(( ($(stat -c %s "$work/out.ivf") - 32 - 12 * frames) / frames ))
    # Ten decodes each: one takes too little time for the timer's hundredths.
    d_all=$(cpu bash -c 'for i in 1 2 3 4 5 6 7 8 9 10; do vpxdec --codec=vp8 --threads=1 --noblit "$1"; done' _ "$work/out.ivf" | cut -d' ' -f1)
    d_one=$(cpu bash -c 'for i in 1 2 3 4 5 6 7 8 9 10; do vpxdec --codec=vp8 --threads=1 --noblit --limit=1 "$1"; done' _ "$work/out.ivf" | cut -d' ' -f1)
    vpxdec --codec=vp8 --threads=1 -o "$work/dec.y4m" "$work/out.ivf" 2>/dev/null
    psnr=$("$bench" --psnr "$work/clip.y4m" "$work/dec.y4m" | awk '{ print $5 }')
    dec=$(awk -v a="$d_all" -v b="$d_one" -v n="$frames" 'BEGIN { print (a > b ? 10 * (n - 1) / (a - b) : 0) }')
    echo "$c $bytes $psnr $dec" >>"$work/quality"
  done
  for c in $coders; do
    name="vexa $c"
    [ "$c" = good ] && name="vp8 good/0"
    [ "$c" = rt ] && name="vp8 rt/-8"
    printf '  %-12s' "$name"
    for t in $threads_list; do printf '  x%-2s %7.2f' "$t" "$(fps "$c" "$t")"; done
    case "$c" in
      native|wine) printf '  bytes %6.0f  PSNR Y %s  decode %6.0f\n' "$vexa_bytes" "$vexa_psnr" "$vexa_dec" ;;
      *) awk -v c="$c" '$1 == c { printf "  bytes %6d  PSNR Y %s  decode %6.0f\n", $2, $3, $4 }' "$work/quality" ;;
    esac
  done
  rm -f "$work/quality"
  for where in $wheres; do
    for t in $threads_list; do
      printf '  ratio vexa %s x%s: to vp8 good/0 %s, to vp8 rt/-8 %s' "$where" "$t" \
        "$(ratio "$(fps "$where" "$t")" "$(fps good "$t")")" "$(ratio "$(fps "$where" "$t")" "$(fps rt "$t")")"
      [ "$t" != 1 ] && printf ', to its own x1 %s' "$(ratio "$(fps "$where" "$t")" "$(fps "$where" 1)")"
      printf '\n'
    done
  done
  for where in $wheres; do
    printf '  rounds'"'"' own ratios, vexa %s:' "$where"
    for t in $threads_list; do
      printf ' x%s to vp8 good/0 %s' "$t" "$(rounds_ratio "$where" "$t" good "$t")"
      [ "$t" != 1 ] && printf ', to its own x1 %s' "$(rounds_ratio "$where" "$t" "$where" 1)"
      printf ';'
    done
    [ "$where" = wine ] && for t in $threads_list; do
      printf ' x%s to native %s;' "$t" "$(rounds_ratio wine "$t" native "$t")"
    done
    printf '\n'
  done
done
