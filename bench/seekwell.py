#!/usr/bin/env python3
"""seekwell's window under Xvfb: start-up, idle CPU, CPU while a search retransmits, and
the time to list 1000 entries into the view, painting included, with the X server's CPU.

    bench/seekwell.py [--build DIR] [--runs N] [--seconds S] [--listings-only]

Start-up is the time from starting the program to its window being mapped (found by
xdotool). The CPU figures are the program's user + system time over S seconds, as a
share of one core: idle with its window open, then searching a server that never
answers (the request goes out again after 5 and 15 s). The listing figures count from the
last datagram's title (the reply is complete): "listed" to the title "inactive" (every line is
in the view), "painted" to the last drawing the X server did into the window (DAMAGE, seen by
tests/tools/x11_probe), with how many drawing requests reached the window (the view is double
buffered: one per paint of the window, or a few); CPU is the program's and the
X server's (Xvfb) over the whole search. Rounds alternate Short and Long, each with the window
layer merging updates into frames and with NETSUITE_PAINT_EACH_UPDATE=1 (every update painted
at once); the final pixels of every round of a form must be the same.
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
    ap.add_argument("--listings-only", action="store_true", help="only the 1000-entry listings")
    args = ap.parse_args()
    os.environ["SUITE_BUILD_DIR"] = os.path.abspath(args.build)
    from harness.seekwell_window import XServer, missing_tools
    if missing_tools():
        sys.exit(f"missing: {missing_tools()}")

    with XServer() as x:
        if not args.listings_only:
            startup_and_idle(x, args)
        listings(x, args.runs)


def startup_and_idle(x, args):
    from harness.seekwell_window import SEARCH, ArdpPeer, Seekwell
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


def listing_round(x, form, env):
    """One search of 1000 entries: (listed, painted, paints, program CPU, X server CPU,
    the window's final pixels)."""
    from harness.seekwell_window import SEARCH, SHORT, ArdpPeer, PaintWatch, Seekwell, cpu_seconds
    # 1000 entries in large datagrams, paced so that none is lost on the way.
    peer = ArdpPeer(["--generate", "1000", "--packet-text", "1400", "--burst", "10",
                     "--gap-ms", "2"])
    app = Seekwell(x, peer.port, env=env)
    try:
        if form == "Short":
            app.click(SHORT)
        watch = PaintWatch(x, app.window)
        try:
            app.wait_idle()
            cpu0, xcpu0 = app.cpu_seconds(), cpu_seconds(x.proc.pid)
            app.click(SEARCH)
            end = time.monotonic() + 120
            while not any(t == "Archie - inactive" for _, t in watch.titles):
                if time.monotonic() > end:
                    raise AssertionError(f"no end of the listing: {watch.titles[-3:]}")
                time.sleep(0.02)
            app.wait_idle()
            watch.sync()
            cpu, xcpu = app.cpu_seconds() - cpu0, cpu_seconds(x.proc.pid) - xcpu0
            # The title changes for every datagram: the one before the last is the last datagram's.
            last_datagram, done = watch.titles[-2][0], watch.titles[-1][0]
            paints = [t for t in watch.paints if t >= last_datagram]
        finally:
            watch.stop()
        return done - last_datagram, paints[-1] - last_datagram, len(paints), cpu, xcpu, app.image()
    finally:
        app.stop()
        peer.stop()


def listings(x, runs):
    """Short and Long, each with updates merged into frames (the window layer's way) and with
    every update painted at once, alternated round by round; medians, and the spread as
    largest / smallest."""
    modes = {"merged": None, "each update": {"NETSUITE_PAINT_EACH_UPDATE": "1"}}
    results = {}
    for _ in range(runs):
        for form in ("Short", "Long"):
            for mode, env in modes.items():
                results.setdefault((form, mode), []).append(listing_round(x, form, env))
    for form in ("Short", "Long"):
        for mode in modes:
            rounds = results[(form, mode)]
            figures = []
            for i, name, unit in ((0, "listed", "ms"), (1, "painted", "ms"), (3, "CPU", "s"),
                                  (4, "X server CPU", "s")):
                values = [r[i] for r in rounds]
                median = statistics.median(values)
                shown = f"{median * 1000:.0f} ms" if unit == "ms" else f"{median:.2f} s"
                spread = max(values) / min(values) if min(values) > 0 else float("inf")
                figures.append(f"{name} {shown} (x{spread:.2f})")
            paints = statistics.median(r[2] for r in rounds)
            print(f"1000 entries, {form} form, {mode}: after the last datagram "
                  + ", ".join(figures[:2]) + f", {paints:.0f} paints; " + ", ".join(figures[2:]))
        # Every round of both modes leaves the same pixels.
        shots = {r[5] for mode in modes for r in results[(form, mode)]}
        print(f"  final pixels of {form}: {'identical in every round' if len(shots) == 1 else f'{len(shots)} different'}")


if __name__ == "__main__":
    main()
