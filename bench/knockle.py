#!/usr/bin/env python3
"""knockle beside Debian's ping (iputils): CPU while pinging once a second, CPU for
1000 requests at a 2 ms period, and the time from start to the "Trying" line.

    bench/knockle.py [--seconds N]      (as root; builds the release tree first)

Each program runs in a network namespace of its own, so neither hears the other's
answers on loopback. Figures only: nothing here passes or fails."""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
os.environ.setdefault("SUITE_BUILD_DIR", os.path.join(TOP, "build"))
sys.path.insert(0, os.path.join(TOP, "tests"))
from harness import netns  # noqa: E402
from harness.driver import Program  # noqa: E402

PING = "/usr/bin/ping"
ESC = "\x1b"
ANSWER = re.compile(r"^127\.0\.0\.1 +id= *(\d+) rtt = +\d+ms period = +(\d+)$", re.M)
# 2^(1/8) per press: 72 presses take 1000 ms to 1000 / 2^9 = 1.95 ms, shown as 2.
MINUS_TO_2MS = "-" * 72


def solo(net, name):
    host = net.host(name)
    net.hosts_file(host, {})
    return host


def idle_cpu(net, seconds):
    """CPU seconds per minute of each program pinging 127.0.0.1 once a second, start to end."""
    knockle = Program(["knockle", "127.0.0.1"], netns=solo(net, "kidle").ns)
    ping = Program([PING, "-i", "1", "-w", str(seconds), "127.0.0.1"], netns=solo(net, "pidle").ns)
    with knockle, ping:
        end = knockle.started + seconds
        while time.monotonic() < end:
            knockle.collect(min(0.5, max(0.0, end - time.monotonic())))
            ping.collect(0)
        knockle.send(ESC)
        knockle.wait(10)
        ping.wait(10)
    scale = 60.0 / seconds
    return knockle.cpu_seconds * scale, ping.cpu_seconds * scale


def fast_knockle(net, count):
    """knockle brought to 2 ms with "-": CPU from start to the end of `count` requests at
    2 ms (start-up and the first 1 s period included), the answers lost on the way, and
    the wall time from the first answer at 2 ms to the last (count - 1 periods)."""
    with Program(["knockle", "127.0.0.1"], netns=solo(net, "kfast").ns) as knockle:
        knockle.expect(ANSWER)
        knockle.send(MINUS_TO_2MS)
        first = int(knockle.expect(r"^127\.0\.0\.1 +id= *(\d+) rtt = +\d+ms period =     2$").group(1))
        t0 = time.monotonic()
        knockle.expect(rf"^127\.0\.0\.1 +id= *{first + count - 1} rtt", timeout=60)
        wall = time.monotonic() - t0
        knockle.send(ESC)
        knockle.wait(10)
    seen = {int(m.group(1)) for m in ANSWER.finditer(knockle.output)}
    lost = sum(1 for seq in range(first, first + count) if seq not in seen)
    return knockle.cpu_seconds, lost, wall


def fast_ping(net, count):
    ping = Program([PING, "-i", "0.002", "-c", str(count), "127.0.0.1"], netns=solo(net, "pfast").ns)
    with ping:
        ping.wait(120)
    m = re.search(r"(\d+) received", ping.output)
    received = int(m.group(1)) if m else 0
    return ping.cpu_seconds, count - received


def startups(programs, runs):
    """Wall times from start to the first line matching each program's pattern, the
    programs alternated round by round (each first in turn)."""
    times = {argv[0]: [] for argv, _ in programs}
    for r in range(runs):
        k = r % len(programs)
        for argv, pattern in programs[k:] + programs[:k]:
            with Program(argv) as prog:
                prog.expect(pattern)
                times[argv[0]].append(time.monotonic() - prog.started)
    return [times[argv[0]] for argv, _ in programs]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--seconds", type=int, default=60, help="length of the once-a-second run")
    parser.add_argument("--count", type=int, default=1000, help="requests at 2 ms")
    parser.add_argument("--runs", type=int, default=10, help="start-ups timed (alternated rounds)")
    parser.add_argument("--no-build", action="store_true",
                        help="use the programs of SUITE_BUILD_DIR (default build/) as they are")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("bench/knockle.py: run as root (raw sockets and network namespaces)")
    if not args.no_build:
        subprocess.run([os.path.join(TOP, "scripts", "build.sh"), "release"], check=True)

    with netns.Network() as net:
        idle_k, idle_p = idle_cpu(net, args.seconds)
        fast_k, lost_k, wall_k = fast_knockle(net, args.count)
        fast_p, lost_p = fast_ping(net, args.count)
    starts_k, starts_p = startups([(["knockle", "127.0.0.1"], r"^Trying "),
                                   ([PING, "127.0.0.1"], r"^PING ")], args.runs)
    start_k, start_p = statistics.median(starts_k), statistics.median(starts_p)
    spread = lambda v: (max(v) - min(v)) / statistics.median(v)

    print()
    print(f"{'':44}{'knockle':>12}{'ping':>12}{'knockle/ping':>14}")
    print(f"{'CPU s per minute, 127.0.0.1 once a second':44}{idle_k:12.4f}{idle_p:12.4f}"
          f"{idle_k / idle_p if idle_p else float('nan'):13.2f}x")
    print(f"{f'CPU s for {args.count} requests at 2 ms':44}{fast_k:12.3f}{fast_p:12.3f}"
          f"{fast_k / fast_p if fast_p else float('nan'):13.2f}x")
    print(f"{'  answers lost':44}{lost_k:12d}{lost_p:12d}")
    due = (args.count - 1) * 0.002
    print(f"{f'  knockle: {args.count - 1} periods of 2 ms took':44}{wall_k:12.3f} s"
          f" = {wall_k / due:.3f} x {due:.3f} s ({(wall_k - due) / (args.count - 1) * 1000:+.3f} ms"
          " a period)")
    print(f"{'start to the Trying (PING) line, ms, median':44}{start_k * 1000:12.1f}"
          f"{start_p * 1000:12.1f}{start_k / start_p:13.2f}x")
    print(f"{f'  spread (max - min) / median, {args.runs} alternated rounds':44}"
          f"{spread(starts_k):12.0%}{spread(starts_p):12.0%}")
    print()
    print(f"goals: idle under 0.06 s/min: {'met' if idle_k < 0.06 else 'missed'}; "
          f"2 ms under 1/4 of ping's CPU with no answer lost: "
          f"{'met' if fast_k < fast_p / 4 and lost_k == 0 else 'missed'}")


if __name__ == "__main__":
    main()
