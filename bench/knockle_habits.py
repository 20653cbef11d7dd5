#!/usr/bin/env python3
"""knockle's settings for today's habits, measured: -precise round trips beside Debian's
ping on loopback, and the rate -interval=0.05 gives (40 requests in 2 s is the aim).

    bench/knockle_habits.py [--rounds N] [--count N]   (as root; uses the release tree)

Rounds alternate knockle and ping, each in a network namespace of its own. Figures only:
nothing here passes or fails."""
import argparse
import os
import re
import statistics
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
os.environ.setdefault("SUITE_BUILD_DIR", os.path.join(TOP, "build"))
sys.path.insert(0, os.path.join(TOP, "tests"))
from harness import netns  # noqa: E402
from harness.driver import Program  # noqa: E402

PING = "/usr/bin/ping"
KNOCKLE_TIME = re.compile(r"^127\.0\.0\.1 +id= *\d+ rtt = +(\d+\.\d{3})ms", re.M)
PING_TIME = re.compile(r"time=(\d+(?:\.\d+)?) ms")
SUMMARY = re.compile(r"(\d+) packets transmitted, (\d+) received, .* time (\d+)ms")


def solo(net, name):
    host = net.host(name)
    net.hosts_file(host, {})
    return host


def run(argv, host, timeout=120):
    with Program(argv, netns=host.ns) as p:
        p.close_input()
        code = p.wait(timeout)
        if code != 0:
            raise RuntimeError(f"{argv[0]} ended with {code}: {p.errors}")
        return p.output


def quartiles(values):
    q = statistics.quantiles(values, n=4)
    return q[0], q[2]


def precise_beside_ping(net, rounds, count):
    knockle_rounds, ping_rounds, ping_all, knockle_all = [], [], [], []
    for r in range(rounds):
        # Alternated: which goes first changes each round.
        order = ["knockle", "ping"] if r % 2 == 0 else ["ping", "knockle"]
        for name in order:
            host = solo(net, f"{name[0]}{r}")
            if name == "knockle":
                out = run(["knockle", "127.0.0.1", "-precise", f"-count={count}",
                           "-interval=0.02"], host)
                times = [float(t) for t in KNOCKLE_TIME.findall(out)]
                knockle_all += times
                knockle_rounds.append(statistics.median(times))
            else:
                out = run([PING, "-c", str(count), "-i", "0.02", "127.0.0.1"], host)
                times = [float(t) for t in PING_TIME.findall(out)]
                ping_all += times
                ping_rounds.append(statistics.median(times))
            if len(times) != count:
                raise RuntimeError(f"{name}: {len(times)} of {count} answers")
    k, p = statistics.median(knockle_rounds), statistics.median(ping_rounds)
    p25, p75 = quartiles(ping_all)
    k25, k75 = quartiles(knockle_all)
    print(f"round trips on loopback, {rounds} rounds of {count} (ms, median of round medians):")
    print(f"  knockle -precise  {k:.3f}   quartiles {k25:.3f} .. {k75:.3f}")
    print(f"  ping              {p:.3f}   quartiles {p25:.3f} .. {p75:.3f}")
    print(f"  knockle / ping    {k / p:.2f}   difference {k - p:+.3f} ms, ping's own spread "
          f"(interquartile) {p75 - p25:.3f} ms: "
          f"{'within' if abs(k - p) <= p75 - p25 else 'beyond'} it")
    print("  per round knockle / ping: " +
          " ".join(f"{a / b:.2f}" for a, b in zip(knockle_rounds, ping_rounds)))


def interval_rate(net, rounds):
    rates = []
    for r in range(rounds):
        out = run(["knockle", "127.0.0.1", "-interval=0.05", "-count=41"], solo(net, f"i{r}"))
        sent, received, elapsed = map(int, SUMMARY.search(out).groups())
        # 41 requests: the time from the first to the last is 40 periods (and an answer).
        rates.append(40 * 2000 / elapsed)
    m = statistics.median(rates)
    print(f"-interval=0.05: requests per 2 s, {rounds} rounds: median {m:.2f} "
          f"({(m - 40) / 40 * 100:+.2f} % of 40), range {min(rates):.2f} .. {max(rates):.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--count", type=int, default=100)
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("bench/knockle_habits.py runs as root (network namespaces)")
    subprocess.run([os.path.join(TOP, "scripts", "build.sh"), "release"], check=True,
                   stdout=subprocess.DEVNULL)
    print(f"load average {os.getloadavg()[0]:.2f}")
    with netns.Network() as net:
        precise_beside_ping(net, args.rounds, args.count)
        interval_rate(net, args.rounds)


if __name__ == "__main__":
    main()
