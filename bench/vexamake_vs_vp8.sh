#!/usr/bin/env bash
# Our frame encoder next to VP8 (vpxenc/vpxdec of Debian vpx-tools) on the same synthetic clip at
# the same bytes per frame: encode speed, PSNR and single-threaded decode speed.
# Benchmark only: the tests never use vpx-tools. Install with: apt-get install vpx-tools
# usage: bench/vexamake_vs_vp8.sh [BUILD_DIR] [FRAMES]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-make/bench}
frames=${2:-30}
command -v vpxenc >/dev/null || { echo "vpxenc missing: apt-get install vpx-tools" >&2; exit 2; }
[ -x "$dir/bin/bench_vexamake" ] || "$root/tools/build.sh" bench "$dir" >/dev/null
bench=$dir/bin/bench_vexamake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }

echo "== Vexa frame encoder ($frames frames)"
"$bench" "$frames"

echo "== VP8 at the same bytes per frame (30 fps, key frame every 30)"
printf '%-9s %7s %8s %8s %8s %9s  %s\n' size budget bytes "fps x1" "fps x8" decode/s PSNR
for size in 320x240 640x480 1280x720; do
  w=${size%x*}; h=${size#*x}
  "$bench" --clip "$w" "$h" "$frames" "$work/clip.y4m"
  for per in 2500 6000 15000; do
    budget=$(( per * w * h / (320 * 240) ))
    kbps=$(( budget * 8 * 30 / 1000 ))
    fps=()
    for threads in 1 8; do
      t0=$(now)
      vpxenc --codec=vp8 --good --cpu-used=4 --end-usage=cbr --target-bitrate="$kbps" \
        --kf-max-dist=30 --threads="$threads" --limit="$frames" -q -o "$work/out.ivf" \
        "$work/clip.y4m" 2>/dev/null
      t1=$(now)
      fps+=("$(echo "$frames / ($t1 - $t0)" | bc -l)")
    done
    bytes=$(( ($(stat -c %s "$work/out.ivf") - 32 - 12 * frames) / frames ))
    t0=$(now)
    vpxdec --threads=1 -o "$work/dec.y4m" "$work/out.ivf" 2>/dev/null
    t1=$(now)
    dec=$(echo "$frames / ($t1 - $t0)" | bc -l)
    psnr=$("$bench" --psnr "$work/clip.y4m" "$work/dec.y4m")
    printf '%-9s %7d %8d %8.1f %8.1f %9.0f  %s\n' "$size" "$budget" "$bytes" "${fps[0]}" "${fps[1]}" "$dec" "$psnr"
  done
done
