#!/usr/bin/env bash
# ferrix against curl and against a raw TCP copy (socat) of the same bytes, in active
# and in passive mode: one file down and up through the same local
# vsftpd, all files on tmpfs, the clients alternated over rounds and every file
# checked byte for byte; then ferrix's wake-ups over a while idle at the "ftp>"
# prompt in a terminal (tmux).
#   bench/ferrix.sh [size in MiB, default 1024] [idle seconds, default 60] [rounds, default 9]
# PIN=client,server pins the clients and vsftpd to those CPUs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" release >/dev/null
exec python3 "$top/bench/ferrix_bench.py" "$top/build/bin/ferrix" "${1:-1024}" "${2:-60}" "${3:-9}"
