#!/usr/bin/env bash
# The main job on the built-in sample: installs what is needed, builds the x64 programs and runs
# them under wine inside the test session (virtual display, sound sink).
# It writes the built-in sample file and prints its header, track table and index, then plays a
# sample clip in vexaplay and saves a screenshot of the player to build/x64/main-job.png.
# usage: tools/main-job.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bin=build/x64/bin

# The steps that run inside the session; "$0 --in-session" is what the session runs.
in_session() {
  local run=tests/harness/wine-run
  echo "== writing the built-in sample to build/x64/sample.vxa"
  "$run" "$bin/vxasample.exe" build/x64/sample.vxa
  echo "== the sample's header, track table and index"
  "$run" "$bin/vxainfo.exe" build/x64/sample.vxa
  play_sample
}

# Plays a decodable sample clip (moving bars and a 440 Hz tone) in vexaplay on the session's
# display and saves a screenshot of its window.
play_sample() {
  local run=tests/harness/wine-run clip=build/x64/player-sample.vxa shot=build/x64/main-job.png
  if [ ! -f "$bin/vexaplay.exe" ] || [ ! -f "$bin/vxaclip.exe" ]; then
    echo "main-job: vexaplay.exe or vxaclip.exe was not built: no playback" >&2
    return 0
  fi
  echo "== playing $clip in vexaplay"
  "$run" "$bin/vxaclip.exe" "$clip" --size 224x168 --frames 40 --tone 440
  # The player takes '/' for a switch: a Windows path for the clip.
  local name="Z:$root/$clip"
  QOR_BOXWATCH=$bin/boxwatch.exe tests/harness/run-with-box --limit 60 "$bin/vexaplay.exe" "${name//\//\\}" /J &
  local player=$!
  sleep 2
  # The window may still be on its way to the screen: a few tries.
  local i shot_ok=0
  for i in 1 2 3 4 5 6 7 8; do
    if QOR_SCREENSHOT_WAIT=20 tests/harness/screenshot "$shot" "Vexa Video Player" 2>/dev/null; then
      shot_ok=1
      break
    fi
    sleep 0.3
  done
  wait "$player"
  if [ "$shot_ok" = 1 ]; then
    echo "== screenshot of the player: $root/$shot"
  else
    echo "main-job: no screenshot of the player window" >&2
    return 1
  fi
}

if [ "${1:-}" = --in-session ]; then
  in_session
  exit
fi

tools/setup-deps.sh
built=1
tools/build.sh x64 build/x64 || built=0
for tool in vxasample vxainfo; do
  if [ ! -f "$bin/$tool.exe" ]; then
    echo "main-job: $bin/$tool.exe was not built: the tool \"$tool\" (tests/tools/) is missing or failed to build" >&2
    built=0
  fi
done
if [ "$built" = 0 ]; then
  echo "main-job: the x64 build failed" >&2
  exit 1
fi
exec tests/harness/session --prefix "$root/build/x64/wineprefix" "$root/tools/main-job.sh" --in-session
