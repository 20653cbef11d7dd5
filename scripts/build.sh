#!/usr/bin/env bash
# Configures and builds one build tree: build.sh [release|asan]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
case "$kind" in
  release) dir="$top/build"; type=RelWithDebInfo ;;
  asan) dir="$top/build-asan"; type=Asan ;;
  *) echo "usage: build.sh [release|asan]" >&2; exit 2 ;;
esac
"$top/scripts/install-deps.sh"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
fi
cmake --build "$dir" -j "$(nproc)"
