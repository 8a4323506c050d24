#!/usr/bin/env bash
# Installs everything the builds and tests need on a Debian 12 machine (run as root).
# Quiet and idempotent: when every package is already installed it does nothing, so repeated
# runs cost a fraction of a second.
# usage: tools/setup-deps.sh
set -eu

packages=(
  # build
  cmake ninja-build git g++ clang libclang-rt-14-dev googletest
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  # the imaging kit: zlib for both Windows targets and natively, stb's JPEG code (header-only)
  libz-mingw-w64-dev zlib1g-dev libstb-dev
  # running the Windows programs: wine, its fonts, and the X and GL libraries its drivers load
  wine64 libwine fonts-wine fonts-liberation libpulse0
  libxrender1 libxrandr2 libxi6 libxcursor1 libxinerama1 libxcomposite1 libxfixes3 libxxf86vm1
  libgl1 libgl1-mesa-dri
  # wine's DirectShow parses AVI, WAVE and QuickTime files through GStreamer (winegstreamer):
  # the base and good plugin sets only
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # the AVI output tests decode the written files with GStreamer's own AVI demuxer (gst-launch-1.0)
  gstreamer1.0-tools
  # the test session: virtual display, sound server, screenshots, sound analysis
  xvfb xauth x11-utils pulseaudio pulseaudio-utils imagemagick sox
)

# One dpkg query for all: the packages it reports as installed are left out.
installed=" $(dpkg-query -W -f='${Package}:${Status}\n' "${packages[@]}" 2>/dev/null |
  sed -n 's/^\([^:]*\):install ok installed$/\1/p' | tr '\n' ' ') "
missing=()
for p in "${packages[@]}"; do
  case "$installed" in *" $p "*) ;; *) missing+=("$p") ;; esac
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup-deps: missing packages: ${missing[*]}; run this script as root to install them" >&2
  exit 1
fi

echo "setup-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp /tmp/setup-deps.XXXXXX.log)
# Recommends are left out: they would pull in media frameworks that wine can use but we must not.
if ! { apt-get update -q && apt-get install -y -q --no-install-recommends "${packages[@]}"; } >"$log" 2>&1 </dev/null; then
  tail -n 40 "$log" >&2
  echo "setup-deps: apt-get failed (full log: $log)" >&2
  exit 1
fi
rm -f "$log"
echo "setup-deps: done"
