#!/usr/bin/env bash
# Configures (once) and builds one kind of build, or some of its targets.
# usage: tools/build.sh x64|x86|native|tsan|bench [BUILD_DIR] [TARGET...]
#   BUILD_DIR is told from a target by its "/" (build/x64, ./mine); it defaults to build/<kind>.
#   A tree that is already configured is not configured again (the build itself re-runs cmake
#   when a CMakeLists.txt changed); delete BUILD_DIR to start afresh.
#   TARGETs are ninja targets: a program (vexaplay), a test program (test_vexamake), a module.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: build.sh x64|x86|native|tsan|bench [BUILD_DIR] [TARGET...]"
if [ $# -lt 1 ]; then
  echo "$usage" >&2
  exit 2
fi
kind=$1
shift
dir=$root/build/$kind
targets=()
for arg in "$@"; do
  case "$arg" in
    */*) dir=$arg ;;
    *) targets+=("$arg") ;;
  esac
done
case "$kind" in
  x64)    args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/x86_64-w64-mingw32.cmake") ;;
  x86)    args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake" -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_BENCH=OFF) ;;
  native) args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  tsan)   args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQOR_SANITIZE=thread) ;;
  bench)  args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQOR_SANITIZE= -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF) ;;
  *) echo "unknown build kind: $kind" >&2; echo "$usage" >&2; exit 2 ;;
esac
if [ ! -f "$dir/CMakeCache.txt" ] || [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" >/dev/null
fi
# QOR_CONFIGURE_ONLY=1: configure only (e.g. to list a build's tests before building it).
if [ "${QOR_CONFIGURE_ONLY:-0}" != 1 ]; then
  cmake --build "$dir" ${targets[@]+--target "${targets[@]}"} -- -k 0
fi
