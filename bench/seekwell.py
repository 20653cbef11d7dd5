#!/usr/bin/env python3
"""seekwell's window under Xvfb: start-up, idle CPU, CPU while a search retransmits, and
the time to list 1000 entries into the view, painting included.

    bench/seekwell.py [--build DIR] [--runs N] [--seconds S]

Start-up is the time from starting the program to its window being mapped (found by
xdotool). The CPU figures are the program's user + system time over S seconds, as a
share of one core: idle with its window open, then searching a server that never
answers (the request goes out again after 5 and 15 s). The listing figures come from
the window title: the last packet's title appears when the reply is complete, and
"inactive" once every line is in the view and painted.
"""
import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))


def share(cpu, seconds):
    """CPU seconds as a share of one core; /proc counts in clock ticks, so 0 means below one."""
    if cpu > 0:
        return f"{cpu / seconds * 100:.3f}% of a core"
    tick = 1 / os.sysconf("SC_CLK_TCK")
    return f"under {tick / seconds * 100:.3f}% of a core (no clock tick used)"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--seconds", type=float, default=20.0)
    args = ap.parse_args()
    os.environ["SUITE_BUILD_DIR"] = os.path.abspath(args.build)
    from harness.seekwell_window import (SEARCH, SHORT, ArdpPeer, Seekwell, XServer,
                                         missing_tools)
    if missing_tools():
        sys.exit(f"missing: {missing_tools()}")

    with XServer() as x:
        startups = []
        for _ in range(args.runs):
            app = Seekwell(x, 9)
            startups.append(app.mapped - app.started)
            app.stop()
        print(f"start-up to mapped window: median {statistics.median(startups) * 1000:.0f} ms"
              f" (min {min(startups) * 1000:.0f}, max {max(startups) * 1000:.0f}, {args.runs} runs)")

        peer = ArdpPeer(["--silent"])
        app = Seekwell(x, peer.port)
        time.sleep(1)
        cpu0 = app.cpu_seconds()
        time.sleep(args.seconds)
        idle = app.cpu_seconds() - cpu0
        print(f"CPU idle: {idle:.2f} s in {args.seconds:.0f} s: {share(idle, args.seconds)}")
        app.click(SEARCH)
        peer.wait_requests(1)
        cpu0 = app.cpu_seconds()
        time.sleep(args.seconds)
        busy = app.cpu_seconds() - cpu0
        print(f"CPU while retransmitting to a silent server: {busy:.2f} s in {args.seconds:.0f} s:"
              f" {share(busy, args.seconds)} ({len(peer.requests)} requests sent)")
        app.stop()
        peer.stop()

        for form in ("Short", "Long"):
            # 1000 entries in large datagrams, paced so that none is lost on the way.
            peer = ArdpPeer(["--generate", "1000", "--packet-text", "1400", "--burst", "10",
                             "--gap-ms", "2"])
            app = Seekwell(x, peer.port)
            if form == "Short":
                app.click(SHORT)
            cpu0 = app.cpu_seconds()
            start = time.monotonic()
            app.click(SEARCH)
            app.wait_title("Archie - inactive", timeout=120)
            total = time.monotonic() - start
            cpu = app.cpu_seconds() - cpu0
            listing = app.spy.times[-1] - app.spy.times[-2]
            print(f"1000 entries, {form} form: listed and painted in {listing * 1000:.0f} ms"
                  f" after the last datagram; whole search {total * 1000:.0f} ms, CPU {cpu:.2f} s")
            app.stop()
            peer.stop()


if __name__ == "__main__":
    main()
