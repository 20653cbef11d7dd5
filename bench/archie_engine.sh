#!/usr/bin/env bash
# Times Archie queries of 100, 1000 and 10000 entries against the scripted peer
# (release build): archie_engine.sh [ENTRIES...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" release >/dev/null
exec "$top/build/bin/archie_engine_bench" "$@"
