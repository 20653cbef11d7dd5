#!/usr/bin/env bash
# Builds every fuzz target (clang 14, libFuzzer + ASan + UBSan, tree build-fuzz/) and runs
# each for SECONDS (default 60), several at once:
#   fuzz.sh [SECONDS] [TARGET...]
# FUZZ_JOBS sets how many run at the same time (default: all of them, at most the cores).
# Prints per target its executions, coverage and findings; exits 1 on a finding.
# Inputs a run finds are kept in build-fuzz/corpus/NAME/, findings in build-fuzz/findings/NAME/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
dir="$top/build-fuzz"

"$top/scripts/install-deps.sh"
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Asan \
    -DSUITE_FUZZ=ON >/dev/null
fi
if ! cmake --build "$dir" -j "$(nproc)" --target fuzz_targets >"$dir/build.log" 2>&1; then
  grep -E -A5 'error|FAILED' "$dir/build.log" | head -40 >&2
  echo "fuzz.sh: the fuzz targets do not build (see $dir/build.log)" >&2
  exit 2
fi

mapfile -t list < "$dir/fuzz/targets.txt"
if [ $# -gt 0 ]; then
  wanted=" $* "
  picked=()
  for line in "${list[@]}"; do
    [[ "$wanted" == *" ${line%% *} "* ]] && picked+=("$line")
  done
  list=("${picked[@]}")
fi
[ ${#list[@]} -gt 0 ] || { echo "fuzz.sh: no target" >&2; exit 2; }
jobs=${FUZZ_JOBS:-${#list[@]}}
[ "$jobs" -le "$(nproc)" ] || jobs=$(nproc)

# One target: fresh inputs go to the kept corpus, never into the seeds in the tree.
run_one() {
  local name=$1 seeds=$2
  local corpus="$dir/corpus/$name" findings="$dir/findings/$name" log="$dir/logs/$name.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  rm -f "$findings"/*
  local rc=0
  # Sockets a target opens stay on loopback; a slow input counts as a finding after 10 s.
  "$dir/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds" >"$log" 2>&1 || rc=$?
  local execs cov ft
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  local found
  found=$(find "$findings" -type f | wc -l)
  if [ "$rc" -ne 0 ] || [ "$found" -gt 0 ]; then
    printf '%-22s FINDING (exit %s) execs %s cov %s ft %s: %s\n' "$name" "$rc" "${execs:-?}" \
      "${cov:-?}" "${ft:-?}" "$(find "$findings" -type f | head -1)"
    grep -m1 -E 'ERROR: |runtime error|SUMMARY' "$log" | sed 's/^/    /' || true
    echo "    log: $log"
    return 1
  fi
  printf '%-22s ok  execs %-10s cov %-6s ft %s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}"
}
export -f run_one
export dir seconds

echo "fuzzing ${#list[@]} targets for ${seconds} s each, $jobs at a time"
status=0
printf '%s\n' "${list[@]}" | xargs -P "$jobs" -L 1 bash -c 'run_one "$@"' _ || status=1
exit $status
