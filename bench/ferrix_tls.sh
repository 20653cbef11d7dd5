#!/usr/bin/env bash
# ferrix -tls against curl --ssl-reqd: one file down and up through the same local vsftpd
# that requires TLS (a local user made for the run, a certificate made for it), in passive
# mode (curl's active mode fails over TLS), files on tmpfs, the clients alternated over rounds and every file
# checked byte for byte.
#   bench/ferrix_tls.sh [size in MiB, default 1024] [rounds, default 7]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" release >/dev/null
exec python3 "$top/bench/ferrix_tls.py" "$top/build/bin/ferrix" "${1:-1024}" "${2:-7}"
