#!/usr/bin/env python3
"""wellhead under the two attacks a UDP server on the open internet meets, and a real search:

    bench/wellhead_attacks.py [--build DIR] [--before DIR] [--rounds N] [--seconds S]

Blind acknowledgements: one address (127.0.7.1) sends a 1000-hit request and then
acknowledgements 1, 33, 65, ... to the reply's last datagram, 2 ms apart, without reading
what comes, then the same on a new connection id, for S seconds; what reaches that address
is counted, for S seconds and one more. Printed: bytes out (the attacker's), bytes in, their
ratio and bytes in per second.

Table exhaustion: 4096 first halves of two-part requests (13 bytes each, 16 from each of 256
addresses), then a real client's search (one datagram, retransmitted after 1 s or after the
backoff the server asks, as bench clients do) for an exact name: its time to the whole reply,
its backoffs, or that it got no reply within 30 s.

A 1000-hit search at the server's default rates, by a client that acknowledges each datagram
as it comes: time to the whole reply, and its bytes.

--before DIR runs the same against the wellhead built in DIR (an older tree's build), in
alternated rounds; each figure is the median of N rounds, with the spread (largest / smallest).
"""
import argparse
import os
import select
import socket
import statistics
import sys
import tempfile
import shutil
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))

import harness.driver as driver  # noqa: E402
from harness.wellhead_server import (ArdpClient, WellheadServer, build_index, header,  # noqa: E402
                                     parse_header, parse_links, request_text)


def listing(path, count):
    with open(path, "w") as f:
        f.write(".:\ntotal 1\ndrwxr-xr-x   2 ftp  ftp   512 Jan  3  1992 pub\n\n./pub:\ntotal 9\n")
        for i in range(count):
            f.write(f"-rw-r--r--   1 ftp  ftp  {1000 + i:6} Mar  4  1993 file{i:05}.tar.gz\n")


def use_build(directory):
    driver.BUILD_DIR = directory


def blind_acknowledgements(server, seconds):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.7.1", 0))
    target = ("127.0.0.1", server.port)
    text = request_text(".", "R", max_hits=1000)
    out = got = 0

    def count(pause):
        # Only counts what arrives; what it says changes nothing the attacker sends.
        nonlocal got
        deadline = time.monotonic() + pause
        while select.select([s], [], [], max(0.0, deadline - time.monotonic()))[0]:
            got += len(s.recv(65535))

    start = time.monotonic()
    cid = 0
    while time.monotonic() - start < seconds:
        cid = cid % 0xFFFF + 1
        # The reply's 173 datagrams are known from one honest query; the acknowledgements
        # follow each other a few milliseconds apart, each 32 further on.
        for n in [None] + list(range(1, 174, 32)) + [173]:
            d = header(cid, 1, 1, 0) + text if n is None else header(cid, 0, 0, n)
            s.sendto(d, target)
            out += len(d)
            count(0.002)
    count(1.0)
    elapsed = time.monotonic() - start
    s.close()
    return out, got, got / out, got / elapsed


def table_exhaustion(server):
    socks = []
    for a in range(256):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind((f"127.0.{20 + a // 250}.{1 + a % 250}", 0))
        socks.append(s)
        for cid in range(1, 17):
            s.sendto(header(cid, 1, 2, 0) + b"VERS", ("127.0.0.1", server.port))
    time.sleep(0.2)
    client = ArdpClient(server.port, "127.0.30.1")
    start = time.monotonic()
    try:
        reply = client.query("file00001.tar.gz", timeout=30.0)
        result = (time.monotonic() - start, client.backoffs, len(parse_links(reply)) == 1)
    except TimeoutError:
        result = (None, client.backoffs, False)
    client.close()
    for s in socks:
        s.close()
    return result


def big_search(server):
    """A client that acknowledges each datagram as it comes, so that the server's limits, not
    the client's retransmission interval, set the time."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.31.1", 0))
    s.connect(("127.0.0.1", server.port))
    text = request_text(".", "R", max_hits=1000)
    cid, held, total, acked = 0x4321, {}, 0, 0
    start = time.monotonic()
    s.send(header(cid, 1, 1, 0) + text)
    resend = start + 1.0
    while not total or acked < total:
        now = time.monotonic()
        if now - start > 60:
            raise TimeoutError("the 1000-hit search did not complete")
        if not select.select([s], [], [], max(0.0, resend - now))[0]:
            s.send(header(cid, 1, 1, acked) + text)
            resend = time.monotonic() + 1.0
            continue
        d = s.recv(65535)
        length, rid, seq, tot, _, _ = parse_header(d)
        if rid != cid or seq == 0:
            continue
        total = tot or total
        held.setdefault(seq, d[length:])
        while acked + 1 in held:
            acked += 1
        s.send(header(cid, 0, 0, acked))
    elapsed = time.monotonic() - start
    s.close()
    reply = b"".join(held[i] for i in range(1, total + 1))
    assert len(parse_links(reply)) == 1000
    return elapsed, len(reply)


def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return "none"
    low = min(values)
    return f"{max(values) / low:.2f}" if low > 0 else "-"


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    p.add_argument("--before", help="a build of an older tree to compare with")
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--seconds", type=float, default=5.0)
    args = p.parse_args()
    builds = [("now", os.path.abspath(args.build))]
    if args.before:
        builds.insert(0, ("before", os.path.abspath(args.before)))
    tmp = tempfile.mkdtemp(prefix="wellhead-attacks-")
    try:
        path = os.path.join(tmp, "ls-lR")
        listing(path, 20000)
        index = os.path.join(tmp, "index.db")
        use_build(builds[-1][1])
        build_index(index, ["--host", "ftp.bench.test", path])
        results = {name: {"blind": [], "table": [], "search": []} for name, _ in builds}
        for r in range(args.rounds):
            for name, directory in builds:
                use_build(directory)
                for kind in ("blind", "table", "search"):
                    with WellheadServer(index) as server:
                        if kind == "blind":
                            results[name][kind].append(blind_acknowledgements(server, args.seconds))
                        elif kind == "table":
                            results[name][kind].append(table_exhaustion(server))
                        else:
                            results[name][kind].append(big_search(server))
                print(f"round {r + 1} {name}: blind {results[name]['blind'][-1][1:]}, "
                      f"table {results[name]['table'][-1]}, search {results[name]['search'][-1]}",
                      flush=True)
        print(f"\n{args.rounds} rounds, medians (spread largest / smallest)")
        for name, _ in builds:
            b, t, s = results[name]["blind"], results[name]["table"], results[name]["search"]
            out = statistics.median(x[0] for x in b)
            got = [x[1] for x in b]
            per = [x[3] for x in b]
            ratio = [x[2] for x in b]
            print(f"{name:7} blind acknowledgements for {args.seconds:g} s: out {out:.0f} B, "
                  f"in {statistics.median(got):.0f} B, in/out {statistics.median(ratio):.1f} x, "
                  f"in {statistics.median(per) / 1024:.1f} KB/s (spread {spread(per)})")
            times = [x[0] for x in t]
            done = sum(1 for x in t if x[2])
            if done:
                shown = f"{statistics.median([x for x in times if x is not None]):.2f} s (spread {spread(times)})"
            else:
                shown = "no reply within 30 s"
            print(f"{name:7} search behind a table full of request halves: {done}/{len(t)} completed, "
                  f"{shown}, backoffs {statistics.median(x[1] for x in t):.0f}")
            print(f"{name:7} 1000-hit search: {statistics.median(x[0] for x in s):.2f} s "
                  f"(spread {spread([x[0] for x in s])}), {statistics.median(x[1] for x in s):.0f} B")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
