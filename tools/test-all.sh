#!/usr/bin/env bash
# Builds everything and runs every test: the command CI runs (.ci/run).
#   1. checks that the product's includes run one way (tools/check-includes.sh) and installs the
#      dependencies (tools/setup-deps.sh; needs root unless all are installed);
#   2. builds x64 (build/x64), x86 (build/x86: the deliverables and the C clients, build only:
#      no 32-bit wine here) and the native ASan+UBSan build (build/native); and in the
#      ThreadSanitizer build (build/tsan) the tests labelled "tsan" and what they link;
#   3. runs the x64 tests under wine inside tests/harness/session, the native tests, the tsan tests
#      and the fuzz targets (each for QOR_FUZZ_SECONDS, 30 by default, side by side).
# Prints the time of each stage and a closing summary; exits non-zero when anything failed.
# usage: tools/test-all.sh
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
start_all=$(date +%s)

summary=()
failed=0

# run_stage NAME CMD...: runs one stage and records its result and time.
run_stage() {
  local name=$1 t0 rc secs
  shift
  echo
  echo "==== $name"
  t0=$(date +%s)
  "$@"
  rc=$?
  secs=$(($(date +%s) - t0))
  if [ "$rc" -eq 0 ]; then
    summary+=("$(printf 'ok      %-28s %5d s' "$name" "$secs")")
  else
    summary+=("$(printf 'FAILED  %-28s %5d s  (exit %d)' "$name" "$secs" "$rc")")
    failed=1
  fi
  echo "==== $name: $([ "$rc" -eq 0 ] && echo ok || echo FAILED) in ${secs} s"
  return "$rc"
}

not_run() {  # not_run NAME WHY
  summary+=("$(printf 'skipped %-28s         (%s)' "$1" "$2")")
}

print_summary() {
  local line total=$(($(date +%s) - start_all))
  echo
  echo "==== summary"
  for line in "${summary[@]}"; do echo "  $line"; done
  printf '  total %d min %d s: %s\n' $((total / 60)) $((total % 60)) \
    "$([ "$failed" -eq 0 ] && echo "everything passed" || echo "FAILURES")"
}

# Needs nothing installed and takes a second; a failure here leaves the other stages to run.
run_stage "includes one way" tools/check-includes.sh

if ! run_stage "set-up (apt-get)" tools/setup-deps.sh; then
  print_summary
  exit 1
fi

# The fuzzing time is a configure-time setting of the native build.
fuzz_seconds=${QOR_FUZZ_SECONDS:-30}
configure_native() {
  cmake -S "$root" -B build/native -DQOR_FUZZ_SECONDS="$fuzz_seconds" >/dev/null
}

built_x64=0 built_native=0 built_tsan=0
run_stage "build x64" tools/build.sh x64 build/x64 && built_x64=1
# The 32-bit DLLs run no tests here; their export tables are checked against the .def files.
check_x86_exports() {
  local dll def rc=0
  for dll in qorutil:foundations/qorutil.def vexamake:compressor/vexamake.def; do
    def=${dll#*:}
    dll=build/x86/bin/${dll%%:*}.dll
    [ -f "$dll" ] || continue
    tools/check-exports.sh "$dll" "$def" || rc=1
  done
  return $rc
}
# The 32-bit deliverables as a user installs them: programs, DLLs, import libraries, headers;
# the programs and DLLs without debug sections or symbols.
# (The build itself links the C clients of tests/clients against the import libraries.)
check_x86_install() {
  local sdk=build/x86/sdk f rc=0
  rm -rf "$sdk"
  cmake --install build/x86 --prefix "$sdk" >/dev/null || return 1
  for f in bin/vexaplay.exe bin/qorutil.dll bin/vexamake.dll lib/libqorutil.dll.a \
      lib/libvexamake.dll.a include/qor_types.h include/qorutil.h include/vexamake.h; do
    [ -f "$sdk/$f" ] || { echo "not in the installed tree: $f"; rc=1; }
  done
  # The release form carries no debug sections and no symbol table.
  for f in "$sdk"/bin/*.exe "$sdk"/bin/*.dll; do
    if i686-w64-mingw32-objdump -h "$f" | grep -q '\.debug_'; then
      echo "debug sections left in $f"
      rc=1
    fi
    if [ -n "$(i686-w64-mingw32-nm "$f" 2>/dev/null)" ]; then
      echo "symbols left in $f"
      rc=1
    fi
  done
  [ "$rc" -eq 0 ] && echo "installed into $sdk"
  return $rc
}
if run_stage "build x86" tools/build.sh x86 build/x86; then
  run_stage "exports x86" check_x86_exports
  run_stage "install x86" check_x86_install
fi
if run_stage "build native" tools/build.sh native build/native; then
  configure_native && built_native=1
fi

# The ThreadSanitizer tree builds only the tests labelled "tsan" (a test's program is named
# as the test) and what they link.
tsan_tests=()
if QOR_CONFIGURE_ONLY=1 tools/build.sh tsan build/tsan >/dev/null 2>&1; then
  mapfile -t tsan_tests < <(ctest --test-dir build/tsan -N -L tsan 2>/dev/null |
    sed -n 's/^ *Test *#[0-9]*: *\([^ ]*\).*$/\1/p')
fi
if [ ${#tsan_tests[@]} -gt 0 ]; then
  run_stage "build tsan" tools/build.sh tsan build/tsan "${tsan_tests[@]}" && built_tsan=1
else
  not_run "build tsan" "no test labelled tsan"
fi

if [ "$built_x64" = 1 ]; then
  run_stage "tests x64 (wine)" tests/harness/session --prefix "$root/build/x64/wineprefix" \
    ctest --test-dir build/x64 -j"$jobs" --output-on-failure
else
  not_run "tests x64 (wine)" "its build failed"
fi
if [ "$built_native" = 1 ]; then
  run_stage "tests native" ctest --test-dir build/native -LE fuzz -j"$jobs" --output-on-failure
else
  not_run "tests native" "its build failed"
fi
if [ "$built_tsan" = 1 ]; then
  run_stage "tests tsan" ctest --test-dir build/tsan -L tsan -j"$jobs" --output-on-failure
fi
if [ "$built_native" = 1 ]; then
  run_stage "fuzz (${fuzz_seconds} s each)" ctest --test-dir build/native -L fuzz -j"$jobs" --output-on-failure
else
  not_run "fuzz" "the native build failed"
fi

print_summary
exit "$failed"
