#!/usr/bin/env bash
# The main job on the built-in sample: installs what is needed, builds the x64 programs and runs
# them under wine inside the test session (virtual display, sound sink).
# For now it writes the built-in sample file and prints its header, track table and index.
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
