#!/usr/bin/env bash
# Configures and builds one build tree: build.sh [release|asan]. What the build prints
# goes to standard error, and nothing at all when nothing had to be built.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
case "$kind" in
  release) dir="$top/build"; type=Release ;;
  asan) dir="$top/build-asan"; type=Asan ;;
  *) echo "usage: build.sh [release|asan]" >&2; exit 2 ;;
esac
"$top/scripts/install-deps.sh" >&2
if [ ! -f "$dir/build.ninja" ] || ! grep -qx "CMAKE_BUILD_TYPE:STRING=$type" "$dir/CMakeCache.txt"; then
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
fi
if cmake --build "$dir" -- -n 2>/dev/null | grep -q '^ninja: no work to do'; then
  exit 0
fi
cmake --build "$dir" -j "$(nproc)" >&2
