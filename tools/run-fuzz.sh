#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time on a working copy of its seed corpus.
# usage: run-fuzz.sh FUZZER WORKDIR SECONDS [SEEDDIR]
set -eu
fuzzer=$1 work=$2 seconds=$3 seeds=${4:-}
mkdir -p "$work"
if [ -n "$seeds" ] && [ -d "$seeds" ]; then
  cp -n "$seeds"/* "$work"/ 2>/dev/null || true
fi
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$work"
