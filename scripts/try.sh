#!/usr/bin/env bash
# Builds whatever program is missing, then runs a program: try.sh [PROGRAM ARGS...]
# (default: knockle 127.0.0.1). It installs only what building and running the programs
# needs (scripts/packages/build.txt) and builds no test. What the build prints goes to
# standard error, so the program's own output is all that standard output gets.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" programs
if [ $# -eq 0 ]; then set -- knockle 127.0.0.1; fi
exec "$top/build/bin/$1" "${@:2}"
