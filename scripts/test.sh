#!/usr/bin/env bash
# Builds the sanitizer tree and runs every test (unit and end-to-end) with CTest.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" asan
cd "$top/build-asan"
ctest --output-on-failure -j "$(nproc)" --timeout 900 "$@"
