#!/usr/bin/env bash
# tollan against Debian's telnet: the same 20 MB of text from the same local
# server shown in an 80 x 25 tmux pane (timed until a marker after it appears),
# the two alternated over rounds after a warm-up round of each, medians and
# spread, the CPU of the client and of the tmux server that parses what it
# writes, and the median of each round's tollan / telnet ratio (the two runs of
# a round see the machine alike); then tollan's wake-ups (voluntary context
# switches) and CPU over a minute idle at a remote shell prompt.
#   bench/tollan.sh [idle seconds, default 60] [rounds, default 5]
# TOLLAN=path runs that tollan instead of building this tree's (to compare two builds).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
idle_seconds=${1:-60}
rounds=${2:-5}
if [ -z "${TOLLAN:-}" ]; then "$top/scripts/build.sh" release >/dev/null; fi
tollan=${TOLLAN:-$top/build/bin/tollan}
telnet=$(command -v telnet)

work=$(mktemp -d /tmp/tollan-bench.XXXXXX)
sock="tollan-bench-$$"
pids=()
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
cpu_of() {  # user + system seconds of a process
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.2f\n", ($12 + $13) / hz }' "/proc/$1/stat"
}
switches_of() { awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$1/status"; }
now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }
wait_screen() {  # text, timeout in seconds
  local end=$(( $(date +%s) + $2 ))
  until tmux -L "$sock" capture-pane -p -t bench | grep -qF -- "$1"; do
    [ "$(date +%s)" -lt "$end" ] || { echo "timed out waiting for '$1'" >&2; exit 1; }
    sleep 0.02
  done
}

# 20 MB of printable lines, CR LF ended, then the marker.
python3 - "$work/text" <<'PY'
import sys
line = bytes(range(33, 33 + 78)) + b"\r\n"
with open(sys.argv[1], "wb") as f:
    for i in range(20 * 1024 * 1024 // len(line)):
        f.write(line)
PY
printf 'END-OF-TEXT-MARKER\r\n' >> "$work/text"
size=$(stat -c %s "$work/text")

# The text server: waits for one line, then sends the text.
text_port=$(free_port)
socat TCP-LISTEN:"$text_port",bind=127.0.0.1,reuseaddr,fork \
  SYSTEM:"head -n 1 >/dev/null; cat '$work/text'; sleep 5" &
pids+=($!)
sleep 0.3

show_text() {  # name, command...
  local name=$1; shift
  tmux -L "$sock" -f /dev/null new-session -d -s bench -x 80 -y 25 "$@"
  sleep 1  # connected and waiting for the line
  local pid; pid=$(tmux -L "$sock" display-message -p -t bench '#{pane_pid}')
  local server; server=$(tmux -L "$sock" display-message -p '#{pid}')
  local cpu0; cpu0=$(cpu_of "$pid")
  local tmux0; tmux0=$(cpu_of "$server")
  local t0; t0=$(now)
  tmux -L "$sock" send-keys -t bench go Enter
  wait_screen END-OF-TEXT-MARKER 120
  local t1; t1=$(now)
  local cpu1; cpu1=$(cpu_of "$pid")
  local tmux1; tmux1=$(cpu_of "$server")
  tmux -L "$sock" kill-server
  echo "$(calc "$t1 - $t0") $(calc "$cpu1 - $cpu0") $(calc "$tmux1 - $tmux0")" >> "$work/$name.runs"
}

summary() {  # telnet's runs, tollan's runs: the figures of each, then the ratios
  python3 - "$1" "$2" <<'PY'
import statistics, sys
runs = {name: [tuple(map(float, l.split())) for l in open(path)]
        for name, path in zip(("telnet", "tollan"), sys.argv[1:])}
medians = {}
for name, rows in runs.items():
    line = []
    for what, col in zip(("wall", "cpu", "tmux cpu"), zip(*rows)):
        m = statistics.median(col)
        medians[name, what] = m
        line.append(f"{what} {m:.2f} s (spread {(max(col) - min(col)) / m * 100 if m else 0:.0f}%)")
    print(f"{name:8s} " + ", ".join(line))
ratios = []
for i, what in enumerate(("wall", "cpu", "tmux cpu")):
    paired = statistics.median(l[i] / t[i] for l, t in zip(runs["tollan"], runs["telnet"]) if t[i])
    ratios.append(f"{what} {medians['tollan', what] / medians['telnet', what]:.2f} x"
                  f" (by round {paired:.2f} x)")
print("tollan / telnet: " + ", ".join(ratios))
PY
}

echo "Showing $size bytes of text in an 80 x 25 tmux pane, $rounds alternated rounds" \
  "(load $(cut -d' ' -f1-3 /proc/loadavg)):"
show_text warm-up "$telnet" 127.0.0.1 "$text_port"  # caches and the first socat child
show_text warm-up "$tollan" 127.0.0.1 "$text_port"
for r in $(seq 1 "$rounds"); do
  if [ $((r % 2)) -eq 1 ]; then
    show_text telnet "$telnet" 127.0.0.1 "$text_port"
    show_text tollan "$tollan" 127.0.0.1 "$text_port"
  else
    show_text tollan "$tollan" 127.0.0.1 "$text_port"
    show_text telnet "$telnet" 127.0.0.1 "$text_port"
  fi
done
summary "$work/telnet.runs" "$work/tollan.runs"
echo "(load after: $(cut -d' ' -f1-3 /proc/loadavg))"

# Idle at a remote prompt of a real Telnet server.
mkdir -p "$work/home"
cat > "$work/home/login.sh" <<SH
#!/bin/sh
cd '$work/home'
export PS1='idle\$ '
exec /bin/sh -i
SH
chmod +x "$work/home/login.sh"
shell_port=$(free_port)
socat TCP-LISTEN:"$shell_port",bind=127.0.0.1,reuseaddr,fork \
  EXEC:"/usr/sbin/telnetd -h -E $work/home/login.sh",nofork &
pids+=($!)
sleep 0.3
tmux -L "$sock" -f /dev/null new-session -d -s bench -x 80 -y 25 "$tollan" 127.0.0.1 "$shell_port"
wait_screen 'idle$' 15
pid=$(tmux -L "$sock" display-message -p -t bench '#{pane_pid}')
sleep 2  # what the server still sends with the prompt (negotiation) is not idle time
cpu0=$(cpu_of "$pid")
wakes0=$(switches_of "$pid")
sleep "$idle_seconds"
cpu1=$(cpu_of "$pid")
wakes1=$(switches_of "$pid")
tmux -L "$sock" kill-server
printf 'tollan idle at a remote prompt for %d s: %d wake-ups, cpu %.2f s (%.3f%% of a core)\n' \
  "$idle_seconds" "$((wakes1 - wakes0))" "$(calc "$cpu1 - $cpu0")" \
  "$(calc "($cpu1 - $cpu0) * 100 / $idle_seconds")"
