#!/usr/bin/env python3
"""seekwell's window under Xvfb: start-up, idle CPU, CPU while a search retransmits, and
the time to list 1000 entries into the view, painting included, with the X server's CPU.

    bench/seekwell.py [--build DIR] [--startups N] [--runs N] [--seconds S] [--listings-only]

Start-up is the time from starting the program to the X server mapping its window, seen as
the MapNotify event by tests/tools/x11_probe (no polling), over N starts: p50, p99, min and
max. CPU figures are the scheduler's nanoseconds (/proc/PID/task/*/schedstat), not clock
ticks: idle with its window open over S seconds, then searching a server that never answers
(the request goes out again after 5 and 15 s), as a share of one core. The listing figures
count from the last datagram's title (the reply is complete): "listed" to the title
"inactive" (every line is in the view), "painted" to the last drawing the X server did into
the window (DAMAGE, seen by x11_probe), with how many drawing requests reached the window;
CPU is the program's and the X server's (Xvfb) over the whole search, until the program
sleeps in its wait (its state, the system call it sleeps in and no CPU used for a while).
Rounds alternate Short and Long, each with the window layer merging updates into frames and
with NETSUITE_PAINT_EACH_UPDATE=1 (every update painted at once); each kind prints p50 and
p99 over its rounds, and the final pixels of every round of a form must be the same.
"""
import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))


def share(cpu, seconds):
    """CPU seconds as a share of one core."""
    return f"{cpu / seconds * 100:.4f}% of a core"


def cpu_ns(pid):
    """Nanoseconds on a CPU of all a process's threads so far (the scheduler's own count)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return total


def settle(pid, quiet=0.2, timeout=30.0):
    """Until the process has slept in its wait for events for `quiet` seconds without a
    nanosecond of CPU: all it drew has gone to the X server."""
    from harness import procstate
    end = time.monotonic() + timeout
    since, used = None, None
    while time.monotonic() < end:
        waiting = procstate.in_wait(pid)
        now, ns = time.monotonic(), cpu_ns(pid)
        if not waiting or ns != used:
            since, used = now, ns
        elif now - since >= quiet:
            return
        time.sleep(0.01)
    raise AssertionError("seekwell did not settle")


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


def distribution(values, scale=1000, unit="ms", digits=1):
    """p50, p99, min and max of a series, with the count."""
    f = lambda v: f"{v * scale:.{digits}f}" + (f" {unit}" if unit else "")
    return (f"p50 {f(percentile(values, 50))}, p99 {f(percentile(values, 99))} "
            f"(min {f(min(values))}, max {f(max(values))}, {len(values)} samples)")


class MapWatch:
    """The moments (CLOCK_MONOTONIC, seconds) at which windows of class Seekwell are mapped."""

    def __init__(self, x):
        import subprocess
        import threading
        from harness.driver import BUILD_DIR
        self.maps = []
        probe = os.path.join(BUILD_DIR, "bin", "x11_probe")
        self.proc = subprocess.Popen([probe, "maps", "Seekwell"], env=x.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if self.proc.stdout.readline().strip() != "READY":
            raise RuntimeError("x11_probe maps did not start")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            words = line.split()
            if words and words[0] == "MAP":
                self.maps.append(int(words[1]) / 1e9)

    def after(self, moment, timeout=20.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            later = [t for t in self.maps if t >= moment]
            if later:
                return later[0]
            time.sleep(0.005)
        raise AssertionError("no map of a seekwell window seen")

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--startups", type=int, default=100)
    ap.add_argument("--runs", type=int, default=30, help="listing rounds of each kind")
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
    watch = MapWatch(x)
    startups = []
    try:
        for _ in range(args.startups):
            app = Seekwell(x, 9)
            startups.append(watch.after(app.started) - app.started)
            app.stop()
    finally:
        watch.stop()
    print(f"start-up to the window's map: {distribution(startups)}")

    peer = ArdpPeer(["--silent"])
    app = Seekwell(x, peer.port)
    settle(app.proc.pid)
    cpu0 = cpu_ns(app.proc.pid)
    time.sleep(args.seconds)
    idle = (cpu_ns(app.proc.pid) - cpu0) / 1e9
    print(f"CPU idle: {idle * 1000:.3f} ms in {args.seconds:.0f} s: {share(idle, args.seconds)}")
    app.click(SEARCH)
    peer.wait_requests(1)
    cpu0 = cpu_ns(app.proc.pid)
    time.sleep(args.seconds)
    busy = (cpu_ns(app.proc.pid) - cpu0) / 1e9
    print(f"CPU while retransmitting to a silent server: {busy * 1000:.3f} ms in "
          f"{args.seconds:.0f} s: {share(busy, args.seconds)} ({len(peer.requests)} requests sent)")
    app.stop()
    peer.stop()


def listing_round(x, form, env):
    """One search of 1000 entries: (listed, painted, paints, program CPU, X server CPU,
    the window's final pixels)."""
    from harness.seekwell_window import SEARCH, SHORT, ArdpPeer, PaintWatch, Seekwell
    # 1000 entries in large datagrams, paced so that none is lost on the way.
    peer = ArdpPeer(["--generate", "1000", "--packet-text", "1400", "--burst", "10",
                     "--gap-ms", "2"])
    app = Seekwell(x, peer.port, env=env)
    try:
        if form == "Short":
            app.click(SHORT)
        watch = PaintWatch(x, app.window)
        try:
            settle(app.proc.pid)
            cpu0, xcpu0 = cpu_ns(app.proc.pid), cpu_ns(x.proc.pid)
            app.click(SEARCH)
            end = time.monotonic() + 120
            while not any(t == "Archie - inactive" for _, t in watch.titles):
                if time.monotonic() > end:
                    raise AssertionError(f"no end of the listing: {watch.titles[-3:]}")
                time.sleep(0.02)
            settle(app.proc.pid)
            watch.sync()
            cpu = (cpu_ns(app.proc.pid) - cpu0) / 1e9
            xcpu = (cpu_ns(x.proc.pid) - xcpu0) / 1e9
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
    every update painted at once, alternated round by round; p50 and p99 of each kind."""
    modes = {"merged": None, "each update": {"NETSUITE_PAINT_EACH_UPDATE": "1"}}
    results = {}
    for _ in range(runs):
        for form in ("Short", "Long"):
            for mode, env in modes.items():
                results.setdefault((form, mode), []).append(listing_round(x, form, env))
    for form in ("Short", "Long"):
        for mode in modes:
            rounds = results[(form, mode)]
            print(f"1000 entries, {form} form, {mode}, {len(rounds)} rounds:")
            for i, name, scale, unit in ((0, "listed after the last datagram", 1000, "ms"),
                                         (1, "painted after the last datagram", 1000, "ms"),
                                         (2, "paints", 1, ""), (3, "program CPU", 1000, "ms"),
                                         (4, "X server CPU", 1000, "ms")):
                values = [r[i] for r in rounds]
                print(f"  {name}: " + distribution(values, scale, unit, 0 if i == 2 else 1))
        # Every round of both modes leaves the same pixels.
        shots = {r[5] for mode in modes for r in results[(form, mode)]}
        print(f"  final pixels of {form}: {'identical in every round' if len(shots) == 1 else f'{len(shots)} different'}")


if __name__ == "__main__":
    main()
