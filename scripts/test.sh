#!/usr/bin/env bash
# Builds the sanitizer tree and runs every test (unit and end-to-end) with CTest.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" asan
cd "$top/build-asan"
# No test reads the terminal, and with no standard input at all (CI) a descriptor opened
# first would take its place.
ctest --output-on-failure -j "$(nproc)" --timeout 900 "$@" </dev/null
