#!/usr/bin/env bash
# The main job: shows what the tools do today. It installs what is needed, builds the x64
# programs it runs (not the tests) and, inside the test session (virtual display, sound sink):
#   1. draws an 8-second test-card clip (320 x 240, 15 frames per second) with a tone track and
#      compresses it through vexamake.dll (tests/tools/vxacard), then decodes it again and
#      prints the compression figures: file size, bytes per frame, PSNR against the source;
#   2. prints the file's header and track table (vxainfo);
#   3. plays the file in vexaplay on the virtual display with its sound, saves a screenshot of
#      the player's window to build/x64/main-job.png and prints the player's playback summary;
#   4. opens the front end qorvideo in the clip's folder with the clip selected and saves a
#      screenshot of its main window to build/x64/main-job-frontend.png.
# usage: tools/main-job.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bin=build/x64/bin
clip=build/x64/main-job.vxa
shot=build/x64/main-job.png
front_shot=build/x64/main-job-frontend.png
tools=(vxacard vxainfo vexaplay boxwatch qorvideo qorvideo_driver)

# The steps that run inside the session; "$0 --in-session" is what the session runs.
in_session() {
  local run=tests/harness/wine-run
  echo "== compressing a test-card clip with sound through vexamake.dll: $clip"
  "$run" "$bin/vxacard.exe" "$clip" --frames 120 --rate 15 --budget 2000 | tr -d '\r'
  echo
  echo "== the file's header and track table"
  "$run" "$bin/vxainfo.exe" "$clip" | tr -d '\r' | sed '/frame index:/Q'
  echo
  play_clip
  echo
  show_front_end
}

# Plays the clip in a window, takes the screenshot halfway through and prints the summary box
# (the player shows it at the end because of /S; the box watcher answers it).
play_clip() {
  local boxes=build/x64/main-job-boxes.txt
  echo "== playing $clip in vexaplay"
  # The player takes a name starting with "/" for a switch: the clip goes by its Windows path.
  local name="Z:$root/$clip"
  QOR_BOXWATCH=$bin/boxwatch.exe tests/harness/run-with-box --limit 60 --boxes "$boxes" \
    "$bin/vexaplay.exe" "${name//\//\\}" /S /J >build/x64/main-job-play.log 2>&1 &
  local player=$!
  # Well inside the clip: 2 s after the window first shows (wine takes a while to start,
  # and the window exists before it is on the screen: a screenshot of it only works once it is).
  local i shot_ok=0
  for ((i = 0; i < 150; i++)); do
    QOR_SCREENSHOT_WAIT=1 tests/harness/screenshot "$shot" "Vexa Video Player" 2>/dev/null && break
    sleep 0.2
  done
  sleep 2
  for i in 1 2 3 4 5; do
    if QOR_SCREENSHOT_WAIT=5 tests/harness/screenshot "$shot" "Vexa Video Player" 2>/dev/null; then
      shot_ok=1
      break
    fi
    sleep 0.2
  done
  local rc=0
  wait "$player" || rc=$?
  echo "== the playback summary"
  sed 's/^/  /' "$boxes"
  if [ "$rc" -ne 0 ]; then
    cat build/x64/main-job-play.log >&2
    echo "main-job: vexaplay ended with exit code $rc" >&2
    return 1
  fi
  if [ "$shot_ok" = 1 ]; then
    echo "== screenshot of the player: $root/$shot"
  else
    echo "main-job: no screenshot of the player window" >&2
    return 1
  fi
}

# The front end's profile keys in a win.ini: each KEY=VALUE replaces that key of the section
# "QOR Video Tools" (made when missing); other sections stay as they are.
set_profile_keys() {
  local ini=$1
  shift
  grep -q '^\[QOR Video Tools\]' "$ini" || printf '\r\n[QOR Video Tools]\r\n' >>"$ini"
  QOR_KEYS=$(printf '%s\n' "$@") awk '
    BEGIN { n = split(ENVIRON["QOR_KEYS"], kv, "\n")
            for (i = 1; i <= n; i++) { k = kv[i]; sub(/=.*/, "", k); key[k] = 1 } }
    /^\[/ { inside = ($0 ~ /^\[QOR Video Tools\]\r?$/) }
    inside && !/^\[/ { k = $0; sub(/=.*/, "", k); if (k in key) next }
    { print }
    inside && /^\[/ { for (i = 1; i <= n; i++) printf "%s\r\n", kv[i] }
  ' "$ini" >"$ini.new" && mv "$ini.new" "$ini"
}

# Opens qorvideo in the clip's folder, selects the clip in its file list as a user would, and
# saves a screenshot of the main window. The session's profile is put back afterwards, since
# qorvideo writes its settings there when it closes.
show_front_end() {
  echo "== the front end with the clip selected"
  local ini=$WINEPREFIX/drive_c/windows/win.ini saved folder="Z:$root/build/x64"
  local drive=("tests/harness/wine-run" "$bin/qorvideo_driver.exe")
  saved=$(mktemp)
  cp "$ini" "$saved"
  set_profile_keys "$ini" "Path=${folder//\//\\}" X=0 Y=0 W=640 H=480
  tests/harness/wine-run "$bin/qorvideo.exe" </dev/null >build/x64/main-job-frontend.log 2>&1 &
  local front=$! i picked=0 shot_ok=0
  if "${drive[@]}" wait 60 >/dev/null </dev/null; then
    # The driver types the name into the file list until the list has filled in and selected it.
    "${drive[@]}" pick main-job.vxa </dev/null >/dev/null 2>&1 && picked=1
    "${drive[@]}" redraw </dev/null
    for ((i = 0; i < 10; i++)); do
      if QOR_SCREENSHOT_WAIT=5 tests/harness/screenshot "$front_shot" "QOR Video Tools" 2>/dev/null; then
        shot_ok=1
        break
      fi
      sleep 0.5
    done
    "${drive[@]}" close </dev/null
    "${drive[@]}" gone 30 </dev/null || kill -TERM "$front" 2>/dev/null
  else
    kill -TERM "$front" 2>/dev/null
  fi
  wait "$front" 2>/dev/null || true
  cp "$saved" "$ini"
  rm -f "$saved"
  if [ "$picked" = 0 ]; then
    echo "main-job: the clip could not be selected in qorvideo's file list" >&2
    return 1
  fi
  if [ "$shot_ok" = 0 ]; then
    echo "main-job: no screenshot of qorvideo's main window" >&2
    return 1
  fi
  echo "== screenshot of the front end: $root/$front_shot"
}

if [ "${1:-}" = --in-session ]; then
  in_session
  exit
fi

tools/setup-deps.sh
built=1
# Only what the job runs (and the DLLs those programs load), not the whole tree.
tools/build.sh x64 build/x64 "${tools[@]}" qorutil vexamake || built=0
for tool in "${tools[@]}"; do
  if [ ! -f "$bin/$tool.exe" ]; then
    echo "main-job: $bin/$tool.exe was not built" >&2
    built=0
  fi
done
if [ "$built" = 0 ]; then
  echo "main-job: the x64 build failed" >&2
  exit 1
fi
exec tests/harness/session --prefix "$root/build/x64/wineprefix" "$root/tools/main-job.sh" --in-session
