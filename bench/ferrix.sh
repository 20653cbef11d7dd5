#!/usr/bin/env bash
# ferrix against curl (active mode) and Debian's ftp (tnftp): one 1 GiB file
# down and up through the same local vsftpd, all files on tmpfs; then ferrix's
# CPU use over a minute idle at the "ftp>" prompt.
#   bench/ferrix.sh [size in MiB, default 1024] [idle seconds, default 60]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" release >/dev/null
exec python3 "$top/bench/ferrix_bench.py" "$top/build/bin/ferrix" "${1:-1024}" "${2:-60}"
