#!/usr/bin/env python3
"""wellhead: indexing a 1,000,000-entry ls-lR listing, query latency on that index, and 200
clients querying at once, with the server's memory.

    bench/wellhead.py [--build DIR] [--runs N] [--queries Q] [--entries N] [--clients N]
                      [--seconds S] [--serve-threads T]
    bench/wellhead.py --threads 1,8 [--rounds R] [--workers W] [--entries N] [--clients N] ...
    bench/wellhead.py --plocate [--no-load] [--entries 10000000] ...

The listing is generated: DIRS directories of 1000 entries (999 files of their own and a
README each), every entry's size and date derived from its number, so that every reply can
be checked entry by entry. Index: `wellhead index` into a fresh file, N runs, median and
spread (slowest / fastest). Latency: one client, one query at a time, from the request's
send to the whole reply held (acknowledged at the end, timed by bin/wellhead_bench_client),
and the server's own time from its log, the server answering with --serve-threads threads
(default: the cores; a scan of every name is shared out to them; 1 pins it to one core); at least Q queries of
each kind (exact names present and absent; patterns that are literals, anchored, classes with
no literal, alternations, case-blind: 35 patterns), the kinds interleaved, p50 and p99 per
kind, and every reply checked (each hit matches; as many hits as names match, up to 100).
Load: CLIENTS clients (each its own 127.0.x.y address and socket, in 4 processes) for S
seconds, each sending its next query when the last reply is whole; every reply checked
against the generator; retransmissions after 1 s. Memory: the server's peak RSS (VmHWM).
Start: the server started N times, the time until it serves, its RSS then and its peak while
loading. With --plocate: plocate-build on the same names (plaintext, their full paths), in
rounds alternated with the index's, and plocate's basename substring queries (timed from bench/plocate_driver.cpp, a spawn each) beside the
server's own time for them, the hit counts compared. With --threads: the same load against each setting of `wellhead serve --threads`, in
alternated rounds, each client in a /24 of its own, medians and ratios to the first setting.
"""
import argparse
import multiprocessing
import os
import random
import re
import selectors
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
STEMS = ["alpha", "beta", "gamma", "delta", "emacs", "gcc", "perl", "tcl", "xv", "lynx",
         "elm", "pine", "gopher", "wais", "archie", "kermit", "zmodem", "unzip", "gzip", "tex"]
HOST = "ftp.bench.test"


def entry(i):
    """(directory, name, size, modified text) of file number i (not a README)."""
    name = f"{STEMS[i % len(STEMS)]}-{i}.tar.gz"
    year, month, day = 1990 + i % 10, i % 12 + 1, i % 28 + 1
    return (f"/pub/dir{i // 1000:04}", name, (i * 7919) % 10_000_000,
            f"{year:04}{month:02}{day:02}000000Z")


def write_listing(path, dirs):
    with open(path, "w") as f:
        f.write(".:\ntotal 1\ndrwxr-xr-x   2 ftp  ftp      512 Jan  1  1990 pub\n\n./pub:\n")
        for d in range(dirs):
            f.write(f"drwxr-xr-x   2 ftp  ftp      512 Jan  1  1990 dir{d:04}\n")
        for d in range(dirs):
            lines = [f"\n./pub/dir{d:04}:", "total 999",
                     "-rw-r--r--   1 ftp  ftp      100 Jan  1  1990 README"]
            for i in range(d * 1000 + 1, d * 1000 + 1000):
                _, name, size, modified = entry(i)
                y, m, day = int(modified[:4]), int(modified[4:6]), int(modified[6:8])
                lines.append(f"-rw-r--r--   1 ftp  ftp  {size:8} {MONTHS[m - 1]} {day:2}  {y} {name}")
            f.write("\n".join(lines) + "\n")


def load_average():
    return "load average " + ", ".join(f"{x:.2f}" for x in os.getloadavg())


def spread(values):
    return max(values) / min(values) if min(values) > 0 else float("inf")


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


def write_names(path, dirs):
    """The listing's names as plocate-build reads them: their full paths, one a line."""
    with open(path, "w") as f:
        for d in range(dirs):
            f.write(f"/pub/dir{d:04}/README\n")
            f.write("".join(f"/pub/dir{d:04}/{entry(i)[1]}\n" for i in range(d * 1000 + 1, d * 1000 + 1000)))


def bench_index(wellhead_index, listing, tmp, runs, dirs, plocate):
    """`wellhead index` into a fresh file, `runs` times; with `plocate`, plocate-build on the
    same names in alternated rounds, and the ratio of each round's times."""
    times, built, ratios = [], [], []
    plocate_db = os.path.join(tmp, "plocate.db")
    if plocate:
        names = os.path.join(tmp, "names.txt")
        write_names(names, dirs)
    for run in range(runs):
        db = os.path.join(tmp, f"index-{run}.db")
        start = time.monotonic()
        r = subprocess.run(wellhead_index + [db, "--host", HOST, listing], capture_output=True, text=True)
        times.append(time.monotonic() - start)
        if r.returncode != 0:
            sys.exit(f"index failed: {r.stderr}")
        if run < runs - 1:
            os.unlink(db)
        last = db
        if plocate:
            if os.path.exists(plocate_db):
                os.unlink(plocate_db)
            start = time.monotonic()
            # The names are of no files here: plocate must not look for their directories.
            subprocess.run(["plocate-build", "-l", "no", "-p", names, plocate_db], check=True)
            built.append(time.monotonic() - start)
            ratios.append(times[-1] / built[-1])
    print(f"index: {r.stdout.strip()}")
    print(f"index 1 listing: median {statistics.median(times):.2f} s, spread {spread(times):.2f} "
          f"(runs: {', '.join(f'{t:.2f}' for t in times)}), {os.path.getsize(last) / 1e6:.1f} MB on disk")
    if plocate:
        ours, theirs = os.path.getsize(last), os.path.getsize(plocate_db)
        print(f"plocate-build (alternated with it): median {statistics.median(built):.2f} s, spread "
              f"{spread(built):.2f}, {theirs / 1e6:.1f} MB on disk; wellhead index / plocate-build: "
              f"median x{statistics.median(ratios):.2f} the time (rounds x{min(ratios):.2f} to "
              f"x{max(ratios):.2f}), x{ours / theirs:.2f} the bytes")
    return last, plocate_db


def bench_startup(db, runs):
    """The server started `runs` times on the index: the time until it serves, its RSS then
    and its peak while loading (VmHWM), medians and spread."""
    from harness.wellhead_server import WellheadServer
    loads, after, peak = [], [], []
    for _ in range(runs):
        start = time.monotonic()
        with WellheadServer(db, ["--threads", "1"]) as server:
            loads.append(time.monotonic() - start)
            after.append(server.memory_kib() / 1024)
            peak.append(server.memory_kib("VmHWM") / 1024)
    ratios = [p / a for p, a in zip(peak, after)]
    print(f"server start ({runs} runs): loaded in median {statistics.median(loads):.2f} s (spread "
          f"{spread(loads):.2f}); RSS after loading median {statistics.median(after):.1f} MB, peak while "
          f"loading median {statistics.median(peak):.1f} MB: peak / after median x"
          f"{statistics.median(ratios):.2f} (runs x{min(ratios):.2f} to x{max(ratios):.2f})")


PLOCATE_QUERIES = [("S", "emacs-77"), ("S", "nothing-here"), ("S", "gcc-1234"), ("S", "lynx-99"),
                   ("S", "kermit-12345"), ("S", "tar.gz"), ("C", "GCC-12"), ("C", "ZZZ"),
                   ("C", "readme")]


def bench_plocate(server, db, rounds=15):
    """plocate's basename substring queries (on the names plocate-build indexed) beside the
    server's, both at most 100 names, alternated."""
    from harness.wellhead_server import parse_links
    driver = os.path.join(os.environ["SUITE_BUILD_DIR"], "bin", "plocate_driver")
    client = os.path.join(os.environ["SUITE_BUILD_DIR"], "bin", "wellhead_bench_client")
    plocate_ms, trip_ms, wrong = {q: [] for q in PLOCATE_QUERIES}, {q: [] for q in PLOCATE_QUERIES}, 0
    first_line = len(server.lines)
    text = "".join(f"{t} {target}\n" for t, target in PLOCATE_QUERIES)
    for _ in range(rounds):
        p = subprocess.run([driver, shutil.which("plocate"), db, "100"], input=text.encode(),
                           capture_output=True, check=True).stdout.decode().split("\n")
        w = subprocess.run([client, str(server.port)], input=text.encode(), capture_output=True,
                           check=True).stdout
        pos = 0
        for k, q in enumerate(PLOCATE_QUERIES):
            ms, count = p[k].split()
            plocate_ms[q].append(float(ms))
            end = w.index(b"\n", pos)
            trip, size = w[pos:end].split()
            reply = w[end + 1:end + 1 + int(size)]
            pos = end + 1 + int(size)
            trip_ms[q].append(float(trip))
            if len(parse_links(reply)) != int(count):
                wrong += 1
                if os.environ.get("BENCH_DEBUG"):
                    print(f"hits differ: {q}: wellhead {len(parse_links(reply))}, plocate {count}")
    # What a spawn itself costs: the same driver running /bin/true.
    spawn = subprocess.run([driver, "/bin/true", db, "100"], input=text.encode() * rounds,
                           capture_output=True, check=True).stdout.decode().split()
    spawn_ms = statistics.median(float(x) for x in spawn[0::2])
    time.sleep(0.5)
    served = {q: [] for q in PLOCATE_QUERIES}
    for t, target, ms in logged_queries(server.lines[first_line:]):
        if (t, target) in served:
            served[(t, target)].append(ms)
    print(f"substring queries beside plocate ({rounds} alternated rounds, at most 100 names; "
          f"hit counts differing: {wrong}); p50 ms; a spawn alone (/bin/true) {spawn_ms:.3f} ms:")
    ratios = []
    for q in PLOCATE_QUERIES:
        pl, st, tr = (statistics.median(v[q]) for v in (plocate_ms, served, trip_ms))
        net = max(pl - spawn_ms, 0.001)
        ratios.append((st / pl, st / net))
        print(f"  {q[0]} {q[1]:14} plocate {pl:8.3f} (less the spawn {net:8.3f})  wellhead server "
              f"{st:8.3f} (x{st / pl:.2f}; x{st / net:.2f} of plocate less the spawn), round trip {tr:8.3f}")
    print(f"  wellhead server time / plocate: median x{statistics.median(r[0] for r in ratios):.2f}; "
          f"/ plocate less the spawn: median x{statistics.median(r[1] for r in ratios):.2f}")


def expected_exact(name, dirs):
    if name == "README":
        return [(HOST, f"/pub/dir{d:04}/README", "100", "-rw-r--r--", "19900101000000Z")
                for d in range(min(dirs, 100))]
    m = re.match(r"[a-z]+-(\d+)\.tar\.gz$", name)
    if not m:
        return []
    i = int(m.group(1))
    if i < 1 or i >= dirs * 1000 or i % 1000 == 0 or entry(i)[1] != name:
        return []
    d, n, size, modified = entry(i)
    return [(HOST, f"{d}/{n}", str(size), "-rw-r--r--", modified)]


def check_regex(pattern, got, names_count):
    rx = re.compile(pattern)
    if len(got) > 100 or any(not rx.search(e[1].rsplit("/", 1)[1]) for e in got):
        return False
    return names_count is None or len(got) == min(100, names_count)


# The patterns of the latency run, by kind: (match type, target). R is a regular expression,
# S a substring, C a substring without regard to case. The names are "<stem>-<n>.tar.gz" and
# "README"; several patterns match nothing, so that every name is looked at.
PATTERNS = {
    "literal": [("R", "gcc-1234"), ("R", "zzz"), ("R", "lynx-99"), ("R", "kermit-12345"),
                ("R", "alpha-5"), ("S", "emacs-77"), ("S", "nothing-here")],
    "anchored": [("R", r"^README$"), ("R", r"^gcc-1234[0-9]*\.tar\.gz$"), ("R", r"^perl-"),
                 ("R", r"-999\.tar\.gz$"), ("R", r"^z"), ("R", r"^tex-1.*9\.tar\.gz$"),
                 ("R", r"\.zip$")],
    "classes": [("R", r"[0-9]{4}[a-z]{2}"), ("R", r"[0-9]{7}"), ("R", r"[xyz][0-9]"),
                ("R", r"[a-c]{2}[0-9]"), ("R", r"[0-9]{3}[^0-9.]"), ("R", r"[g-k][0-9]+[a-f]"),
                ("R", r"[0-9][0-9][0-9][0-9][0-9][0-9]")],
    "alternations": [("R", r"(foo|bar)baz[0-9]"), ("R", r"(gcc|perl)-12"),
                     ("R", r"^(xv|tcl)-[0-9]+\.tar"), ("R", r"emacs|lynx"),
                     ("R", r"(alpha|beta|gamma)-9{3}"), ("R", r"(zmodem|kermit)-.*0\.tar"),
                     ("R", r"(qq|ww|jj)[0-9]")],
    "case-blind": [("C", "GCC-12"), ("C", "readme"), ("C", "Emacs-7"), ("C", "ZZZ"),
                   # POSIX syntax has no (?i): a case-blind expression spells both cases
                   ("R", r"^[Pp][Ee][Rr][Ll]-1[0-9]*\.[Tt][Aa][Rr]"), ("R", r"[Zz][Zz][Zz]"),
                   ("R", r"[Ee][Ll][MmNn]-4")],
}


_names = []


def load_names(dirs):
    """A worker's copy of the generator's file names (README aside)."""
    _names[:] = [entry(i)[1] for i in range(1, dirs * 1000) if i % 1000]


def count_matches(job):
    """How many entries match one pattern: each file name is one entry, README is one in
    every directory."""
    kind, target, dirs = job
    if kind == "S":
        match = lambda n: target in n
    elif kind == "C":
        match = lambda n: target.lower() in n.lower()
    else:
        match = re.compile(target).search
    return sum(1 for n in _names if match(n)) + (dirs if match("README") else 0)


def check_reply(kind, target, got, count):
    """Every hit matches, at most 100, and as many as the names that match (up to 100)."""
    if kind == "R":
        return check_regex(target, got, count)
    name = lambda e: e[1].rsplit("/", 1)[1]
    if kind == "S":
        ok = all(target in name(e) for e in got)
    else:
        ok = all(target.lower() in name(e).lower() for e in got)
    return ok and len(got) == min(100, count)


def logged_queries(lines):
    """(match type, target, server ms) of every query the server logged."""
    out = []
    for line in lines:
        m = re.match(r'query \S+ (\S) "(.*)" hits \d+ time ([\d.]+) ms', line)
        if m:
            target = re.sub(r"\\x([0-9a-f]{2})", lambda h: chr(int(h.group(1), 16)), m.group(2))
            out.append((m.group(1), target, float(m.group(3))))
    return out


def summary_line(values):
    return (f"{len(values)} queries, p50 {percentile(values, 50):.3f} ms, "
            f"p99 {percentile(values, 99):.3f} ms, max {max(values):.3f} ms")


def bench_latency(server, dirs, per_kind):
    """At least `per_kind` timed queries of every kind, the kinds interleaved in one shuffled
    order per round; p50 and p99 per kind of the round trip and of the server's own time."""
    port = server.port
    first_line = len(server.lines)
    from harness.wellhead_server import parse_links
    rng = random.Random(5)
    top = dirs * 1000
    exact = []
    for _ in range(250):
        i = rng.randrange(1, top)
        exact.append(entry(i)[1] if i % 1000 else "README")
    exact += [f"missing-{k}.tar.gz" for k in range(50)]
    with multiprocessing.Pool(4, initializer=load_names, initargs=(dirs,)) as pool:
        jobs = [(t, target, dirs) for kind in PATTERNS for t, target in PATTERNS[kind]]
        counts = dict(zip([(t, target) for t, target, _ in jobs], pool.map(count_matches, jobs)))
    kind_of = {pair: kind for kind, pairs in PATTERNS.items() for pair in pairs}
    rounds = max(-(-per_kind // len(pairs)) for pairs in PATTERNS.values())
    queries = [("=", name, "exact") for name in exact[:per_kind]]  # the exact kind: once each
    for _ in range(rounds):
        this_round = [(t, target, kind_of[t, target]) for t, target in kind_of]
        rng.shuffle(this_round)
        queries += this_round
    rng.shuffle(queries)
    # The round trips are timed by a small C++ client, so that they show the server and the
    # loopback, not the interpreter.
    client_path = os.path.join(os.environ["SUITE_BUILD_DIR"], "bin", "wellhead_bench_client")
    proc = subprocess.run([client_path, str(port)], capture_output=True, timeout=1800,
                          input="".join(f"{t} {target}\n" for t, target, _ in queries).encode("latin-1"))
    out, pos = proc.stdout, 0
    trips = {kind: [] for kind in ["exact"] + list(PATTERNS)}
    bad = 0
    for t, target, kind in queries:
        end = out.index(b"\n", pos)
        ms, size = out[pos:end].split()
        reply = out[end + 1:end + 1 + int(size)]
        pos = end + 1 + int(size)
        trips[kind].append(float(ms))
        got = parse_links(reply)
        if t == "=":
            bad += got != expected_exact(target, dirs)
        elif not check_reply(t, target, got, counts[t, target]):
            bad += 1
            if os.environ.get("BENCH_DEBUG"):
                print(f"wrong: {t} {target}: {len(got)} hits, expected {counts[t, target]}")
    print(f"latency: {len(queries)} queries, one at a time, the kinds interleaved; "
          f"{sum(len(v) for v in PATTERNS.values())} patterns; replies wrong: {bad}")
    time.sleep(0.5)
    served = {kind: [] for kind in trips}
    slowest = {}
    for t, target, ms in logged_queries(server.lines[first_line:]):
        kind = "exact" if t == "=" else kind_of.get((t, target))
        if kind:
            served[kind].append(ms)
        if t != "=":
            slowest[t, target] = max(slowest.get((t, target), 0.0), ms)
    for kind in trips:
        print(f"  {kind}:")
        print(f"    round trip:  {summary_line(trips[kind])}")
        print(f"    server time: {summary_line(served[kind])}")
        if kind in PATTERNS:
            worst = sorted(PATTERNS[kind], key=lambda p: -slowest.get(p, 0.0))[:3]
            print("    slowest patterns (server, worst run): " +
                  ", ".join(f"{t} {target} {slowest.get((t, target), 0.0):.2f} ms"
                            for t, target in worst))


def client_address(n, networks):
    """Client n's source address: with `networks`, each client in a /24 of its own (the
    server's threads each take their own networks); else all in 127.0.1.0/24 and up."""
    if networks:
        return f"127.{1 + n // 250}.{n % 250}.1"
    return f"127.0.{1 + n // 250}.{1 + n % 250}"


def load_worker(port, dirs, first, count, seconds, results, networks=False):
    """`count` clients in one selector loop; each sends its next query when its reply is whole."""
    import socket
    from harness.wellhead_server import header, parse_header, parse_links, request_text
    rng = random.Random(first)
    sel = selectors.DefaultSelector()
    top = dirs * 1000
    clients = []
    for k in range(count):
        n = first + k
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind((client_address(n, networks), 0))
        s.connect(("127.0.0.1", port))
        s.setblocking(False)
        c = {"sock": s, "cid": rng.randrange(1, 65536), "lat": []}
        clients.append(c)
        sel.register(s, selectors.EVENT_READ, c)

    def start(c):
        if rng.random() < 0.1:
            c["kind"], c["target"] = "R", rng.choice([r"^README$", r"\.tar\.gz$", r"gcc-12[0-9]*\.tar"])
        else:
            i = rng.randrange(1, top)
            c["kind"], c["target"] = "=", entry(i)[1] if i % 1000 else "README"
        c["cid"] = c["cid"] % 65535 + 1
        c["text"] = request_text(c["target"], c["kind"])
        c["held"], c["total"], c["acked"] = {}, 0, 0
        c["started"] = time.monotonic()
        send(c)

    def send(c):
        c["sock"].send(header(c["cid"], 1, 1, c["acked"]) + c["text"])
        c["resend"] = time.monotonic() + 1.0

    stats = {"done": 0, "wrong": 0, "resent": 0, "backoffs": 0, "lat": []}
    end = time.monotonic() + seconds
    for c in clients:
        start(c)
    while True:
        now = time.monotonic()
        if now >= end:
            break
        for key, _ in sel.select(0.05):
            c = key.data
            while True:
                try:
                    d = c["sock"].recv(2048)
                except BlockingIOError:
                    break
                length, cid, seq, total, _, backoff = parse_header(d)
                if cid != c["cid"]:
                    continue
                if seq == 0:
                    stats["backoffs"] += 1
                    c["resend"] = time.monotonic() + backoff
                    continue
                c["total"] = total or c["total"]
                c["held"].setdefault(seq, d[length:])
                while c["acked"] + 1 in c["held"]:
                    c["acked"] += 1
                if c["total"] and c["acked"] == c["total"]:
                    c["sock"].send(header(c["cid"], 0, 0, c["acked"]))
                    reply = b"".join(c["held"][s] for s in range(1, c["total"] + 1))
                    got = parse_links(reply)
                    if c["kind"] == "=":
                        ok = got == expected_exact(c["target"], dirs)
                    else:
                        counts = {r"^README$": min(100, dirs), r"\.tar\.gz$": 100 if dirs > 1 else None}
                        ok = check_regex(c["target"], got, counts.get(c["target"]))
                    stats["wrong"] += not ok
                    stats["done"] += 1
                    stats["lat"].append((time.monotonic() - c["started"]) * 1000)
                    start(c)
                    break
                if backoff:
                    # The server waits for an acknowledgement of what it sent so far.
                    c["sock"].send(header(c["cid"], 0, 0, c["acked"]))
        now = time.monotonic()
        for c in clients:
            if now >= c["resend"]:
                stats["resent"] += 1
                send(c)
    results.put(stats)


def run_load(port, dirs, clients, seconds, workers=4, networks=False):
    results = multiprocessing.Queue()
    per = clients // workers
    procs = [multiprocessing.Process(target=load_worker,
                                     args=(port, dirs, w * per, per, seconds, results, networks))
             for w in range(workers)]
    for p in procs:
        p.start()
    stats = [results.get(timeout=seconds + 60) for _ in procs]
    for p in procs:
        p.join()
    return stats


def bench_load(server, dirs, clients, seconds):
    stats = run_load(server.port, dirs, clients, seconds)
    done = sum(s["done"] for s in stats)
    lat = [x for s in stats for x in s["lat"]]
    print(f"load: {clients} clients, {seconds:.0f} s: {done} replies ({done / seconds:.0f}/s), "
          f"wrong {sum(s['wrong'] for s in stats)}, retransmissions after a timeout "
          f"{sum(s['resent'] for s in stats)}, "
          f"backoffs {sum(s['backoffs'] for s in stats)}; latency p50 {percentile(lat, 50):.2f} ms, "
          f"p99 {percentile(lat, 99):.2f} ms")


def bench_threads(db, dirs, clients, seconds, settings, rounds, workers):
    """The same load against `--threads T` for each T of `settings`, in alternated rounds, the
    clients each in a network of its own (the unit the threads share out); medians of the
    replies per second and of p50 and p99, their spread, and each setting's ratio to the
    first. The byte rates are raised out of the way: what is measured is the answering."""
    from harness.wellhead_server import WellheadServer
    args = ["--queue", "1024", "--destination-rate", "100000000", "--total-rate", "900000000"]
    rows = {t: [] for t in settings}
    for r in range(rounds):
        for t in settings:
            with WellheadServer(db, args + ["--threads", str(t)]) as server:
                stats = run_load(server.port, dirs, clients, seconds, workers, networks=True)
                alive = server.alive()
            done = sum(s["done"] for s in stats)
            lat = [x for s in stats for x in s["lat"]]
            row = {"rate": done / seconds, "p50": percentile(lat, 50), "p99": percentile(lat, 99),
                   "wrong": sum(s["wrong"] for s in stats), "resent": sum(s["resent"] for s in stats),
                   "backoffs": sum(s["backoffs"] for s in stats)}
            rows[t].append(row)
            print(f"  round {r + 1}, --threads {t}: {row['rate']:.0f} replies/s, p50 {row['p50']:.2f} ms, "
                  f"p99 {row['p99']:.2f} ms, wrong {row['wrong']}, retransmissions {row['resent']}, "
                  f"backoffs {row['backoffs']}{'' if alive else ', SERVER DIED'}")
    base = settings[0]
    for t in settings:
        med = {k: statistics.median(row[k] for row in rows[t]) for k in ("rate", "p50", "p99")}
        base_med = {k: statistics.median(row[k] for row in rows[base]) for k in ("rate", "p50", "p99")}
        print(f"threads {t}: {clients} clients, {rounds} rounds of {seconds:.0f} s: median "
              f"{med['rate']:.0f} replies/s (spread {spread([row['rate'] for row in rows[t]]):.2f}), "
              f"p50 {med['p50']:.2f} ms, p99 {med['p99']:.2f} ms; wrong "
              f"{sum(row['wrong'] for row in rows[t])}; vs --threads {base}: replies x"
              f"{med['rate'] / base_med['rate']:.2f}, p50 x{med['p50'] / base_med['p50']:.2f}, "
              f"p99 x{med['p99'] / base_med['p99']:.2f}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--entries", type=int, default=1_000_000)
    ap.add_argument("--queries", type=int, default=300, help="timed queries of each kind")
    ap.add_argument("--clients", type=int, default=200)
    ap.add_argument("--seconds", type=float, default=30.0)
    ap.add_argument("--core", type=int, default=2, help="the core the server runs on")
    ap.add_argument("--serve-threads", type=int, default=os.cpu_count() or 1,
                    help="--threads of the server that the latency runs query (default: the "
                         "cores); 1 pins it to --core")
    ap.add_argument("--threads", default="",
                    help="compare these --threads settings under the load (e.g. 1,8) instead")
    ap.add_argument("--rounds", type=int, default=3, help="alternated rounds of --threads")
    ap.add_argument("--workers", type=int, default=8, help="client processes of --threads")
    ap.add_argument("--plocate", action="store_true",
                    help="plocate-build and plocate's substring queries beside the server's")
    ap.add_argument("--no-load", action="store_true", help="leave out the 200 clients")
    args = ap.parse_args()
    os.environ["SUITE_BUILD_DIR"] = os.path.abspath(args.build)
    from harness.wellhead_server import WellheadServer, wellhead_path
    dirs = max(1, args.entries // 1000)
    tmp = tempfile.mkdtemp(prefix="wellhead-bench-")
    try:
        listing = os.path.join(tmp, "ls-lR")
        start = time.monotonic()
        write_listing(listing, dirs)
        print(f"listing: {dirs * 1000 + dirs + 1} entries, {os.path.getsize(listing) / 1e6:.1f} MB "
              f"(written in {time.monotonic() - start:.1f} s)")
        print(load_average())
        db, plocate_db = bench_index([wellhead_path(), "index"], listing, tmp, args.runs, dirs,
                                     args.plocate)
        print(load_average())
        bench_startup(db, args.runs)
        if args.threads:
            settings = [int(t) for t in args.threads.split(",")]
            print(load_average())
            bench_threads(db, dirs, args.clients, args.seconds, settings, args.rounds, args.workers)
            print(load_average())
            return
        # --serve-threads 1: one answering thread, pinned: the figures of the server's own work
        # per query. More: a query that reads every name has its scan shared out to them.
        start = time.monotonic()
        # The byte rates raised out of the way: measured is the answering, not the limiter.
        fast = ["--destination-rate", "100000000", "--total-rate", "900000000"]
        threads = args.serve_threads
        with WellheadServer(db, ["--queue", "256", "--threads", str(threads)] + fast) as server:
            loaded = time.monotonic() - start
            where = f"{threads} threads"
            if threads == 1:
                os.sched_setaffinity(server.proc.pid, {args.core})
                where = f"on core {args.core}"
            print(f"server: loaded in {loaded:.2f} s; RSS after loading {server.memory_kib() / 1024:.1f} MB, "
                  f"peak while loading {server.memory_kib('VmHWM') / 1024:.1f} MB; {where}")
            if args.plocate:
                bench_plocate(server, plocate_db)
            print(load_average())
            bench_latency(server, dirs, args.queries)
            print(load_average())
            if not args.no_load:
                bench_load(server, dirs, args.clients, args.seconds)
            print(f"server: peak RSS {server.memory_kib('VmHWM') / 1024:.1f} MB")
            print(load_average())
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
