#!/usr/bin/env bash
# The console's terminal mode against plain cat: each shows the same 20 MB of
# text in an 80 x 25 tmux pane, timed until a marker after it appears, in
# alternated rounds (cat first in odd rounds); medians and spread of the wall
# time and of the CPU seconds (user + system), the console / cat ratio of the
# medians and of each round; then the console's CPU over 20 seconds idle at a
# key wait. (Telnet's own figures, through a real telnetd, are bench/tollan.sh's.)
#   bench/console_terminal.sh [rounds, default 9]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
probe=$build/bin/console_probe
[ -x "$probe" ] || { echo "build first: $probe is missing" >&2; exit 1; }
work=$(mktemp -d)
sock="bench-console-$$"

python3 - "$work/text" <<'PY'
import sys
words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu".split()
out, size, n = [], 0, 0
while size < 20 * 1024 * 1024:
    n += 1
    line = f"{n:8d} " + " ".join(words[(n + i) % len(words)] for i in range(n % 17)) + "\r\n"
    out.append(line)
    size += len(line)
open(sys.argv[1], "w").write("".join(out))
PY

rounds=${1:-9}
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

tmux -L "$sock" new-session -d -x 80 -y 25 "bash --norc --noprofile"
sleep 0.3

# run NAME COMMAND: wall seconds until the marker shows and the command's CPU
# seconds, appended to $work/NAME.runs.
run() {
  local name=$1 cmd=$2 marker="MARK$RANDOM$RANDOM"
  tmux -L "$sock" send-keys "clear; /usr/bin/time -f '%U %S' -o $work/cpu $cmd; echo $marker" Enter
  local start end
  start=$(date +%s.%N)
  until grep -q "^$marker" <<<"$(tmux -L "$sock" capture-pane -p)"; do sleep 0.01; done
  end=$(date +%s.%N)
  read -r user sys < "$work/cpu"
  echo "$(echo "$end - $start" | bc) $(echo "$user + $sys" | bc)" >> "$work/$name.runs"
}

echo "20 MB of text in an 80 x 25 tmux pane, $rounds alternated rounds" \
  "(load $(cut -d' ' -f1-3 /proc/loadavg)):"
run warm-up "cat $work/text"
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then
    run cat "cat $work/text"; run console "$probe -cat $work/text"
  else
    run console "$probe -cat $work/text"; run cat "cat $work/text"
  fi
done
python3 - "$work/cat.runs" "$work/console.runs" <<'PY'
import statistics, sys
runs = {n: [tuple(map(float, l.split())) for l in open(p)] for n, p in zip(("cat", "console"), sys.argv[1:])}
for name, rows in runs.items():
    figures = []
    for i, what in ((0, "wall"), (1, "cpu")):
        col = [r[i] for r in rows]
        m = statistics.median(col)
        figures.append(f"{what} {m:.3f} s (spread {(max(col) - min(col)) / m * 100 if m else 0:.0f}%)")
    print(f"  {name:8} " + ", ".join(figures))
ratios = []
for i, what in ((0, "wall"), (1, "cpu")):
    mine, theirs = [r[i] for r in runs["console"]], [r[i] for r in runs["cat"]]
    paired = [a / b for a, b in zip(mine, theirs) if b]
    ratios.append(f"{what} {statistics.median(mine) / statistics.median(theirs):.2f} x"
                  + (f" (by round {statistics.median(paired):.2f} x, {min(paired):.2f}-{max(paired):.2f})" if paired else ""))
print("  console / cat: " + ", ".join(ratios))
PY

# Idle: the probe waits for a key at its name prompt.
tmux -L "$sock" send-keys "clear; $probe" Enter
sleep 1
pid=$(pgrep -n -f "^$probe\$")
t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
sleep 20
t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
hz=$(getconf CLK_TCK)
echo "idle at a key wait for 20 s: $(echo "scale=3; ($t1 - $t0) / $hz" | bc) CPU seconds" \
     "($(echo "scale=4; ($t1 - $t0) * 100 / $hz / 20" | bc)% of a core)"
