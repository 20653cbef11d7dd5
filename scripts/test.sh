#!/usr/bin/env bash
# Builds the sanitizer tree and runs every test (unit and end-to-end) with CTest, after a
# short run of every fuzz target (10 s each, side by side) that catches a parser which
# crashes on its seeds or early inputs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" asan
"$top/scripts/unpack-proftpd.sh"
fuzz_status=0
"$top/scripts/fuzz.sh" 10 || fuzz_status=$?
cd "$top/build-asan"
# No test reads the terminal, and with no standard input at all (CI) a descriptor opened
# first would take its place.
ctest_status=0
ctest --output-on-failure -j "$(nproc)" --timeout 900 "$@" </dev/null || ctest_status=$?
[ "$fuzz_status" -eq 0 ] || echo "fuzz targets: a finding (see above)" >&2
[ "$ctest_status" -eq 0 ] && [ "$fuzz_status" -eq 0 ]
