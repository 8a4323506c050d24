#!/usr/bin/env bash
# Configures and builds one kind of build.
# usage: tools/build.sh x64|x86|native|tsan|bench [BUILD_DIR]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:?usage: build.sh x64|x86|native|tsan|bench [BUILD_DIR]}
dir=${2:-$root/build/$kind}
case "$kind" in
  x64)    args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/x86_64-w64-mingw32.cmake") ;;
  x86)    args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake" -DQOR_BUILD_TESTS=OFF) ;;
  native) args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  tsan)   args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQOR_SANITIZE=thread) ;;
  bench)  args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQOR_SANITIZE= -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" >/dev/null
# QOR_CONFIGURE_ONLY=1: configure only (e.g. to list a build's tests before building it).
if [ "${QOR_CONFIGURE_ONLY:-0}" != 1 ]; then
  cmake --build "$dir" -- -k 0
fi
