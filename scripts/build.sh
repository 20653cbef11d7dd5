#!/usr/bin/env bash
# Configures and builds one build tree: build.sh [release|asan|programs]. release and asan
# build everything, tests and benchmarks too, after installing every package the tests
# need; programs builds only the programs, in the Release tree build/, after installing
# only the packages of scripts/packages/build.txt (a tree it configures has no tests until
# `build.sh release` adds them). What the build prints goes to standard error, and nothing
# at all when nothing had to be built.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
# The program targets, and tollan's compiled terminal description.
programs=(knockle waystep tollan ferrix seekwell wellhead tollan_terminfo)
case "$kind" in
  release) dir="$top/build"; type=Release; testing=ON; lists=() ;;
  asan) dir="$top/build-asan"; type=Asan; testing=ON; lists=() ;;
  programs) dir="$top/build"; type=Release; testing=""; lists=(build) ;;
  *) echo "usage: build.sh [release|asan|programs]" >&2; exit 2 ;;
esac
"$top/scripts/install-deps.sh" "${lists[@]}" >&2
cached() { grep -qx "$1" "$dir/CMakeCache.txt" 2>/dev/null; }
if [ ! -f "$dir/build.ninja" ] || ! cached "CMAKE_BUILD_TYPE:STRING=$type" ||
   { [ -n "$testing" ] && ! cached "BUILD_TESTING:BOOL=$testing"; }; then
  # A tree configured for the programs alone keeps that until a full build asks for tests.
  if [ -z "$testing" ]; then
    testing=OFF
    cached "BUILD_TESTING:BOOL=ON" && testing=ON
  fi
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DBUILD_TESTING="$testing" >/dev/null
fi
targets=()
[ "$kind" = programs ] && targets=(--target "${programs[@]}")
if cmake --build "$dir" "${targets[@]}" -- -n 2>/dev/null | grep -q '^ninja: no work to do'; then
  exit 0
fi
cmake --build "$dir" "${targets[@]}" -j "$(nproc)" >&2
