#!/usr/bin/env bash
# tollan against Debian's telnet, through the server a user has: a real telnetd
# (inetutils, started per connection as inetd would) whose shell cats 20 MB of
# text, shown in an 80 x 25 tmux pane and timed from the command's Enter until a
# marker after the text appears. The two clients alternate over rounds after a
# warm-up round of each; printed are medians and spread of the wall time, the
# client's CPU and the CPU of the tmux server that parses what it writes, the
# median and range of each round's tollan / telnet ratio (the two runs of a
# round see the machine alike), and whether the final pane of every run is the
# same. Then tollan's wake-ups (voluntary context switches) and CPU over a
# while idle at a remote shell prompt.
#   bench/tollan.sh [idle seconds, default 60] [rounds, default 9]
# TOLLAN=path runs that tollan instead of building this tree's (to compare two builds).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
idle_seconds=${1:-60}
rounds=${2:-9}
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
cpu_of() {  # seconds on a CPU of all a process's threads, from the scheduler's nanoseconds
  cat /proc/"$1"/task/*/schedstat | awk '{ ns += $1 } END { printf "%.4f\n", ns / 1e9 }'
}
switches_of() { awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$1/status"; }
now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.4f\", $1 }"; }
wait_screen() {  # text, timeout in seconds
  local end=$(( $(date +%s) + $2 ))
  until tmux -L "$sock" capture-pane -p -t bench | grep -qF -- "$1"; do
    [ "$(date +%s)" -lt "$end" ] || { echo "timed out waiting for '$1'" >&2; exit 1; }
    sleep 0.02
  done
}
wait_prompt_after_text() {
  local end=$(( $(date +%s) + 10 ))
  until [ "$(tmux -L "$sock" capture-pane -p -t bench | grep -v '^$' | tail -n 2 | tr '\n' ' ')" \
          = 'END-OF-TEXT-MARKER bench$ ' ]; do
    [ "$(date +%s)" -lt "$end" ] || { echo "no prompt after the text" >&2; exit 1; }
    sleep 0.02
  done
}

# 20 MB of printable lines, each ended by "\n" as a file is (the shell's tty
# turns it into CR LF), then the marker.
mkdir -p "$work/home"
python3 - "$work/home/text" <<'PY'
import sys
line = bytes(range(33, 33 + 78)) + b"\n"
with open(sys.argv[1], "wb") as f:
    for i in range(20 * 1024 * 1024 // len(line)):
        f.write(line)
PY
printf 'END-OF-TEXT-MARKER\n' >> "$work/home/text"
size=$(stat -c %s "$work/home/text")

# The Telnet server: telnetd per connection, its login a shell with no password.
cat > "$work/home/login.sh" <<SH
#!/bin/sh
cd '$work/home'
export PS1='bench\$ '
exec /bin/sh -i
SH
chmod +x "$work/home/login.sh"
shell_port=$(free_port)
socat TCP-LISTEN:"$shell_port",bind=127.0.0.1,reuseaddr,fork \
  EXEC:"/usr/sbin/telnetd -h -E $work/home/login.sh",nofork &
pids+=($!)
sleep 0.3

start_pane() {  # command...: a new tmux server with the command in its pane
  # A server started just after the last one was killed may exit at once: again.
  for try in 1 2 3 4 5; do
    tmux -L "$sock" -f /dev/null new-session -d -s bench -x 80 -y 25 "$@" 2>/dev/null && return
    sleep 0.3
  done
  echo "tmux did not start" >&2; exit 1
}

show_text() {  # name, command...
  local name=$1; shift
  start_pane "$@"
  wait_screen 'bench$' 15
  sleep 0.5  # the rest of the negotiation
  local pid; pid=$(tmux -L "$sock" display-message -p -t bench '#{pane_pid}')
  local server; server=$(tmux -L "$sock" display-message -p '#{pid}')
  local cpu0; cpu0=$(cpu_of "$pid")
  local tmux0; tmux0=$(cpu_of "$server")
  local t0; t0=$(now)
  tmux -L "$sock" send-keys -t bench "cat text" Enter
  wait_screen END-OF-TEXT-MARKER 120
  local t1; t1=$(now)
  local cpu1; cpu1=$(cpu_of "$pid")
  local tmux1; tmux1=$(cpu_of "$server")
  wait_prompt_after_text  # the final pane: the text's end and the prompt
  tmux -L "$sock" capture-pane -p -t bench > "$work/$name.pane"
  tmux -L "$sock" kill-server
  echo "$(calc "$t1 - $t0") $(calc "$cpu1 - $cpu0") $(calc "$tmux1 - $tmux0")" >> "$work/$name.runs"
  md5sum < "$work/$name.pane" | cut -d' ' -f1 >> "$work/pane-sums"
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
    pairs = [l[i] / t[i] for l, t in zip(runs["tollan"], runs["telnet"]) if t[i]]
    ratios.append(f"{what} {medians['tollan', what] / medians['telnet', what]:.2f} x"
                  f" (by round {statistics.median(pairs):.2f} x, {min(pairs):.2f}-{max(pairs):.2f})")
print("tollan / telnet: " + ", ".join(ratios))
print("(spread: (max - min) / median of the round's figures; by round: median and range of"
      " each round's ratio)")
PY
}

echo "Showing $size bytes of text (cat through telnetd) in an 80 x 25 tmux pane," \
  "$rounds alternated rounds (load $(cut -d' ' -f1-3 /proc/loadavg)):"
show_text warm-up "$telnet" 127.0.0.1 "$shell_port"  # caches and the first telnetd
show_text warm-up "$tollan" 127.0.0.1 "$shell_port"
: > "$work/pane-sums"
for r in $(seq 1 "$rounds"); do
  if [ $((r % 2)) -eq 1 ]; then
    show_text telnet "$telnet" 127.0.0.1 "$shell_port"
    show_text tollan "$tollan" 127.0.0.1 "$shell_port"
  else
    show_text tollan "$tollan" 127.0.0.1 "$shell_port"
    show_text telnet "$telnet" 127.0.0.1 "$shell_port"
  fi
done
summary "$work/telnet.runs" "$work/tollan.runs"
kinds=$(sort -u "$work/pane-sums" | wc -l)
if [ "$kinds" -eq 1 ]; then
  echo "final pane: the same in every run of both clients"
else
  echo "final pane: $kinds different ones; telnet's last, then tollan's:"
  cat "$work/telnet.pane"; echo ----; cat "$work/tollan.pane"
fi
echo "(load after: $(cut -d' ' -f1-3 /proc/loadavg))"

# Idle at the remote prompt.
start_pane "$tollan" 127.0.0.1 "$shell_port"
wait_screen 'bench$' 15
pid=$(tmux -L "$sock" display-message -p -t bench '#{pane_pid}')
sleep 2  # what the server still sends with the prompt (negotiation) is not idle time
cpu0=$(cpu_of "$pid")
wakes0=$(switches_of "$pid")
sleep "$idle_seconds"
cpu1=$(cpu_of "$pid")
wakes1=$(switches_of "$pid")
tmux -L "$sock" kill-server
printf 'tollan idle at a remote prompt for %d s: %d wake-ups, cpu %.3f s (%.3f%% of a core)\n' \
  "$idle_seconds" "$((wakes1 - wakes0))" "$(calc "$cpu1 - $cpu0")" \
  "$(calc "($cpu1 - $cpu0) * 100 / $idle_seconds")"
