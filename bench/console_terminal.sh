#!/usr/bin/env bash
# The console's terminal mode against plain cat and against Debian's telnet
# receiving the same text from a local server: each shows the same 20 MB of
# text in an 80 x 25 tmux pane, timed until a marker after it appears.
# Prints wall time and CPU seconds of each, and the console's CPU use over
# 20 seconds idle at a key wait.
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

# A local server that sends the text to every connection and closes.
port_file=$work/port
python3 - "$work/text" "$port_file" <<'PY' &
import socket, sys
data = open(sys.argv[1], "rb").read()
srv = socket.socket()
srv.bind(("127.0.0.1", 0))
srv.listen(4)
open(sys.argv[2], "w").write(str(srv.getsockname()[1]))
while True:
    conn, _ = srv.accept()
    conn.sendall(data)
    conn.close()
PY
server=$!
trap 'kill $server 2>/dev/null; tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
until [ -s "$port_file" ]; do sleep 0.05; done
port=$(cat "$port_file")

tmux -L "$sock" new-session -d -x 80 -y 25 "bash --norc --noprofile"
sleep 0.3

# run NAME COMMAND: wall seconds until the marker shows, and the command's CPU seconds.
run() {
  local name=$1 cmd=$2 marker="MARK$RANDOM$RANDOM"
  tmux -L "$sock" send-keys "clear; /usr/bin/time -f '%U %S' -o $work/cpu $cmd; echo $marker" Enter
  local start end
  start=$(date +%s.%N)
  until grep -q "^$marker" <<<"$(tmux -L "$sock" capture-pane -p)"; do sleep 0.01; done
  end=$(date +%s.%N)
  read -r user sys < "$work/cpu"
  printf '%-24s wall %6.2f s   cpu %5.2f s (user %s, sys %s)\n' "$name" \
    "$(echo "$end - $start" | bc)" "$(echo "$user + $sys" | bc)" "$user" "$sys"
}

echo "20 MB of text in an 80 x 25 tmux pane (three runs each, alternating):"
for round in 1 2 3; do
  run "cat" "cat $work/text"
  if command -v telnet >/dev/null; then run "telnet (Debian)" "telnet 127.0.0.1 $port"; fi
  run "console (terminal mode)" "$probe -cat $work/text"
done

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
