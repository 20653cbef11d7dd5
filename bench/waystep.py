#!/usr/bin/env python3
"""waystep against Debian's traceroute on one namespace path, plus waystep's idle CPU.

    bench/waystep.py [--build DIR] [--runs N]

Builds client - r1 - r2 - r3 - dest in network namespaces (root needed), then
traces the path N times with each tool and prints wall time and CPU seconds
per trace: waystep (UDP and -ping, one probe per hop) against traceroute -q 1
(UDP and -I) in its default mode (16 probes in flight) and in -N 1 (one probe
at a time). Then the printed times of traces with 3 probes per hop are
counted (on this path every one should read 0 ms, the odd one 55 ms when a
probe straddles a PC timer tick). Last, waystep waits 20 s on a hop whose router sends no ICMP, and
the CPU it used while waiting is printed as a share of one core.
"""
import argparse
import collections
import os
import re
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from harness import netns  # noqa: E402
from harness.driver import Program  # noqa: E402

SILENT_RULES = ("table ip bench_silent {\n chain out { type filter hook output priority 0;"
                " policy accept; ip protocol icmp drop; }\n}\n")


def run_once(argv, ns):
    start = time.monotonic()
    with Program(argv, netns=ns) as p:
        code = p.wait(120)
        wall = time.monotonic() - start
        if code != 0:
            raise RuntimeError(f"{argv} ended with {code}:\n{p.output}\n{p.errors}")
        return wall, p.cpu_seconds, p.output


def alternated(tools, ns, runs):
    """tools: [(label, argv, expected text)]. Every round runs each tool once, the order
    turned by one each round, so that all of them see the machine alike; (wall, CPU) per run."""
    results = {label: [] for label, _, _ in tools}
    for r in range(runs):
        k = r % len(tools)
        for label, argv, expect in tools[k:] + tools[:k]:
            w, c, out = run_once(argv, ns)
            if expect not in out:
                raise RuntimeError(f"{label}: {expect!r} not in output:\n{out}")
            results[label].append((w, c))
    return results


def median_spread(values):
    m = statistics.median(values)
    return m, (max(values) - min(values)) / m if m else 0.0


def report(results, ours, anchors):
    """Medians and spread of each tool, then ours against each anchor: the ratio of the
    medians and the median and range of each round's ratio."""
    for label, rows in results.items():
        (wall, ws), (cpu, cs) = (median_spread([r[i] for r in rows]) for i in (0, 1))
        print(f"  {label:<26} wall {wall * 1000:8.2f} ms (spread {ws:4.0%})   "
              f"cpu {cpu * 1000:7.2f} ms (spread {cs:4.0%})   ({len(rows)} rounds)")
    for anchor in anchors:
        figures = []
        for i, what in ((0, "wall"), (1, "cpu")):
            mine = [r[i] for r in results[ours]]
            theirs = [r[i] for r in results[anchor]]
            paired = [a / b for a, b in zip(mine, theirs) if b]
            ratio = statistics.median(mine) / statistics.median(theirs)
            figures.append(f"{what} {ratio:.2f} x (by round {statistics.median(paired):.2f} x, "
                           f"{min(paired):.2f}-{max(paired):.2f})" if paired else f"{what} -")
        print(f"  {ours} / {anchor}: " + ", ".join(figures))


def printed_times(waystep, client, dest, runs, extra):
    """How often each printed time occurs over `runs` traces of 3 probes per hop."""
    counts = collections.Counter()
    for _ in range(runs):
        _wall, _cpu, out = run_once([waystep, dest.address, "2", "3", "-noid", *extra], client.ns)
        counts.update(int(ms) for ms in re.findall(r"\((\d+) ms\)", out))
    return ", ".join(f"{ms} ms: {n}" for ms, n in sorted(counts.items()))


def idle_cpu(waystep, client, router, dest, seconds):
    """CPU seconds of a run that waits `seconds` on a silent hop, less a run that does not."""
    router.nft(SILENT_RULES)
    try:
        used = {}
        for wait in (0, seconds):
            with Program([waystep, dest.address, "60"], netns=client.ns) as p:
                p.expect(r"^ 1\. .*\n")
                time.sleep(wait)
                p.send("\x1b")
                p.wait(30)
                used[wait] = p.cpu_seconds
    finally:
        router.run("nft", "delete", "table", "ip", "bench_silent", check=False)
    return used[seconds] - used[0], used[seconds]


def main():
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(top, "build"))
    ap.add_argument("--runs", type=int, default=20)
    ap.add_argument("--idle-seconds", type=float, default=20.0)
    args = ap.parse_args()
    if not netns.available():
        sys.exit("bench/waystep.py: needs root and iproute2 (network namespaces)")
    waystep = os.path.join(os.path.abspath(args.build), "bin", "waystep")
    traceroute = "/usr/sbin/traceroute"
    for path in (waystep, traceroute):
        if not os.access(path, os.X_OK):
            sys.exit(f"bench/waystep.py: {path} is missing (build release; apt-get install traceroute)")

    with netns.Network() as net:
        client, r1, r2, r3, dest = net.line(["client", "r1", "r2", "r3", "dest"])
        net.hosts_file(client, {r1.address: "r1.test", r3.address: "r3.test",
                                dest.address: "dest.test"})
        d = dest.address
        print(f"path: client -> {r1.address} -> {r2.address} -> {r3.address} -> {d}")
        print(f"spread: (max - min) / median; rounds alternated, the order turned each round")
        print("UDP probes")
        udp = alternated([
            ("waystep", [waystep, d, "5"], "Port unreachable"),
            ("traceroute -q 1", [traceroute, "-q", "1", d], d),
            ("traceroute -q 1 -N 1", [traceroute, "-q", "1", "-N", "1", d], d)],
            client.ns, args.runs)
        report(udp, "waystep", ["traceroute -q 1", "traceroute -q 1 -N 1"])
        print("ICMP echo probes")
        icmp = alternated([
            ("waystep -ping", [waystep, d, "5", "-ping"], "Waystep finished"),
            ("traceroute -I -q 1", [traceroute, "-I", "-q", "1", d], d),
            ("traceroute -I -q 1 -N 1", [traceroute, "-I", "-q", "1", "-N", "1", d], d)],
            client.ns, args.runs)
        report(icmp, "waystep -ping", ["traceroute -I -q 1", "traceroute -I -q 1 -N 1"])
        print("printed times, 3 probes per hop (the path's round trip is far below one tick):")
        for label, extra in (("UDP", []), ("-ping", ["-ping"])):
            print(f"  waystep {label:<6} {printed_times(waystep, client, dest, args.runs, extra)}")
        waited, total = idle_cpu(waystep, client, r2, dest, args.idle_seconds)
        print(f"waystep waiting {args.idle_seconds:.0f} s on a silent hop: "
              f"{waited * 1000:.1f} ms CPU while waiting ({total * 1000:.1f} ms for the whole run)"
              f" = {waited / args.idle_seconds * 100:.3f}% of one core")


if __name__ == "__main__":
    main()
