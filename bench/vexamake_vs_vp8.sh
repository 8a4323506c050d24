#!/usr/bin/env bash
# Vexa's frame encoder and plane decoder next to VP8 (vpxenc and vpxdec of Debian's vpx-tools)
# on one synthetic clip at the same bytes per frame: encode frames per second at 1 and 8 threads
# (natively, and under wine when an x64 build is there), decode frames per second (Vexa's own
# plane decoder; vpxdec --noblit), the PSNR of Y, and the ratios.
# Benchmark only: no build or test uses vpx-tools. Its set-up line is the one below.
# usage: bench/vexamake_vs_vp8.sh [BENCH_DIR] [FRAMES] [X64_DIR]
#   BENCH_DIR  an optimised native tree (tools/build.sh bench; default build/bench-native)
#   X64_DIR    an x64 tree with bench_vexamake.exe (default build/x64; skipped when missing)
#   QOR_VP8_POINTS="WxH:BYTES ..." the sizes and bytes per frame (default the two below)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build/bench-native}
frames=${2:-30}
x64=${3:-$root/build/x64}
points=${QOR_VP8_POINTS:-"640x480:12000 1280x720:33000"}

# Set-up of this benchmark only.
command -v vpxenc >/dev/null ||
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends vpx-tools >/dev/null
[ -x "$dir/bin/bench_vexamake" ] || "$root/tools/build.sh" bench "$dir" bench_vexamake >/dev/null
bench=$dir/bin/bench_vexamake
wine_bench=$x64/bin/bench_vexamake.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
ratio() { echo "$1 $2" | awk '{ printf "%.2f", ($2 > 0 ? $1 / $2 : 0) }'; }
field() { echo "$1" | awk -v k="$2" '{ for (i = 1; i < NF; ++i) if ($i == k) { print $(i + 1); exit } }'; }

# One line of bench_vexamake --encode, natively or under wine (inside a test session).
vexa() {  # where threads w h budget
  if [ "$1" = wine ]; then
    "$root/tests/harness/session" --prefix "$x64/wineprefix" \
      "$root/tests/harness/wine-run" "$wine_bench" --encode "$3" "$4" "$frames" "$5" "$2" | tr -d '\r'
  else
    "$bench" --encode "$3" "$4" "$frames" "$5" "$2"
  fi
}

# VP8: encode frames per second at 1 and 8 threads, bytes per frame, decode frames per second and
# PSNR Y of one setting.
vp8() {  # name kbps settings...
  local name=$1 kbps=$2
  shift 2
  local fps=() t0 t1
  for threads in 1 8; do
    t0=$(now)
    vpxenc --codec=vp8 "$@" --end-usage=cbr --target-bitrate="$kbps" --kf-max-dist=30 \
      --threads="$threads" --limit="$frames" -q -o "$work/out.ivf" "$work/clip.y4m" 2>/dev/null
    t1=$(now)
    fps+=("$(echo "$frames / ($t1 - $t0)" | bc -l)")
  done
  local bytes=$(( ($(stat -c %s "$work/out.ivf") - 32 - 12 * frames) / frames ))
  t0=$(now)
  vpxdec --codec=vp8 --threads=1 --noblit "$work/out.ivf" 2>/dev/null
  t1=$(now)
  local dec
  dec=$(echo "$frames / ($t1 - $t0)" | bc -l)
  vpxdec --codec=vp8 --threads=1 -o "$work/dec.y4m" "$work/out.ivf" 2>/dev/null
  local psnr
  psnr=$("$bench" --psnr "$work/clip.y4m" "$work/dec.y4m" | awk '{ print $5 }')
  printf '  %-14s x1 %7.2f  x8 %7.2f  decode %7.0f  bytes %6d  PSNR Y %s\n' "$name" "${fps[0]}" \
    "${fps[1]}" "$dec" "$bytes" "$psnr"
  echo "$name ${fps[0]} ${fps[1]} $dec" >>"$work/vp8"
}

echo "$frames frames at 30 per second, a key frame every 30; vexa: bench_vexamake --encode"
for point in $points; do
  size=${point%%:*} budget=${point#*:}
  w=${size%x*} h=${size#*x}
  kbps=$(( budget * 8 * 30 / 1000 ))
  echo "== $size, $budget bytes per frame ($kbps kbit/s)"
  "$bench" --clip "$w" "$h" "$frames" "$work/clip.y4m"
  : >"$work/vp8"
  where_list=native
  [ -f "$wine_bench" ] && where_list="native wine"
  for where in $where_list; do
    one=$(vexa "$where" 1 "$w" "$h" "$budget")
    eight=$(vexa "$where" 8 "$w" "$h" "$budget")
    printf '  %-14s x1 %7.2f  x8 %7.2f  decode %7.0f  bytes %6.0f  PSNR Y %s   (x8/x1 %s)\n' \
      "vexa $where" "$(field "$one" encode/s)" "$(field "$eight" encode/s)" \
      "$(field "$one" decode/s)" "$(field "$one" bytes)" "$(field "$one" Y)" \
      "$(ratio "$(field "$eight" encode/s)" "$(field "$one" encode/s)")"
    echo "$where $(field "$one" encode/s) $(field "$eight" encode/s) $(field "$one" decode/s)" >>"$work/vexa"
  done
  vp8 "vp8 good/0" "$kbps" --good --cpu-used=0
  vp8 "vp8 rt/8" "$kbps" --rt --cpu-used=8
  while read -r where e1 e8 dec; do
    awk -v where="$where" -v e1="$e1" -v e8="$e8" -v dec="$dec" '
      { name = $1 " " $2; printf "  ratio vexa %s / %s: encode x1 %.2f, x8 %.2f; decode %.2f\n",
          where, name, e1 / $3, e8 / $4, dec / $5 }' "$work/vp8"
  done <"$work/vexa"
  rm -f "$work/vexa"
done
