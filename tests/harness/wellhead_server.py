"""Run wellhead on loopback for the tests and the benchmark, and talk ARDP to it.

    with WellheadServer(index_path) as server:
        client = ArdpClient(server.port)
        reply = client.query("x.tar", match="=")

index_path is built first with build_index(index_path, ["--host", "a.b.c", tree]).
ArdpClient speaks the protocol as a careful client does: one request datagram (or
several), reply datagrams collected by sequence number, the request resent with the
received-through value until the reply is whole, an acknowledgement of the whole reply at
the end.
"""
import os
import re
import select
import signal
import socket
import subprocess
import threading
import time

from harness.ardp_header import header, parse_header  # noqa: F401 (the tests take them from here)
from harness import netns as namespaces
from harness.driver import program_path

MAX_DATAGRAM = 1472


def wellhead_path():
    return program_path("wellhead")


def build_index(index_path, args, check=True):
    r = subprocess.run([wellhead_path(), "index", index_path] + list(args),
                       capture_output=True, text=True, timeout=300)
    if check and r.returncode != 0:
        raise RuntimeError(f"wellhead index failed ({r.returncode}): {r.stderr}")
    return r


def request_text(target, match="=", max_hits=100, offset=0):
    return ("VERSION 1\nAUTHENTICATOR UNAUTHENTICATED nobody\n"
            f"DIRECTORY ASCII ARCHIE/MATCH({max_hits},{offset},{match})/{target}\n"
            "LIST ATTRIBUTES COMPONENTS\n").encode("latin-1")


def parse_links(text):
    """[(host, path, size, modes, modified)] of a reply text."""
    entries, current = [], None
    for line in text.decode("latin-1").splitlines():
        words = line.split(" ")
        if words[0] == "LINK":
            m = re.match(r"LINK L FILE ('(?:[^']|'')*'|\S+) INTERNET-D (\S+) ASCII "
                         r"('(?:[^']|'')*'|\S+)$", line)
            path = m.group(3)
            if path.startswith("'"):
                path = path[1:-1].replace("''", "'")
            rest = path[len("ARCHIE/HOST/"):]
            host, _, p = rest.partition("/")
            current = [host, "/" + p, None, None, None]
            entries.append(current)
        elif words[0] == "LINK-INFO":
            key = {"SIZE": 2, "UNIX-MODES": 3, "LAST-MODIFIED": 4}[words[2]]
            current[key] = words[4]
    return [tuple(e) for e in entries]


class WellheadServer:
    """wellhead serve on 127.0.0.1 (or `address`, an IPv6 one in brackets, inside the
    namespace `netns`) and a free port; its log lines are collected."""

    def __init__(self, index_path, args=(), address="127.0.0.1", netns=None):
        cmd = [wellhead_path(), "serve", index_path, "--listen", f"{address}:0"] + list(args)
        self.proc = subprocess.Popen(
            namespaces.command(netns, cmd) if netns else cmd,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
        self.lines = []
        self.errors = []
        self.port = None
        self._ready = threading.Event()
        self._cond = threading.Condition()
        self._readers = [threading.Thread(target=self._read, args=(stream, into), daemon=True)
                         for stream, into in ((self.proc.stdout, self.lines),
                                              (self.proc.stderr, self.errors))]
        for reader in self._readers:
            reader.start()
        if not self._ready.wait(30) or self.port is None:
            self.stop()
            raise RuntimeError(f"wellhead serve did not start: {self.errors}")

    def _read(self, stream, into):
        for line in stream:
            line = line.rstrip("\n")
            with self._cond:
                into.append(line)
                m = re.search(r" on (?:[\d.]+|\[[\da-f:.]+\]):(\d+)$", line)
                if m and self.port is None:
                    self.port = int(m.group(1))
                    self._ready.set()
                self._cond.notify_all()
        self._ready.set()

    def wait_line(self, pattern, timeout=10.0, start=0):
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for line in self.lines[start:]:
                    if re.search(pattern, line):
                        return line
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no log line {pattern!r} in {self.lines[-5:]}")
                self._cond.wait(left)

    def signal(self, number):
        self.proc.send_signal(number)

    def alive(self):
        return self.proc.poll() is None

    def memory_kib(self, field="VmRSS"):
        """A memory figure of the server's /proc status (VmHWM: the peak RSS)."""
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for reader in self._readers:
            reader.join(5)
        for stream in (self.proc.stdout, self.proc.stderr):
            stream.close()
        return self.proc.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class ArdpClient:
    """One UDP socket to the server; bind_address picks the client's source address, and
    its family the server's loopback address (127.0.0.1 or ::1) unless server says."""

    def __init__(self, port, bind_address="127.0.0.1", server=None):
        family = socket.AF_INET6 if ":" in bind_address else socket.AF_INET
        self.sock = socket.socket(family, socket.SOCK_DGRAM)
        self.sock.bind((bind_address, 0))
        self.sock.connect((server or ("::1" if family == socket.AF_INET6 else "127.0.0.1"), port))
        self.next_id = int.from_bytes(os.urandom(2), "big") or 1

    def close(self):
        self.sock.close()

    def new_id(self):
        self.next_id = (self.next_id % 0xFFFF) + 1
        return self.next_id

    def send(self, datagram):
        self.sock.send(datagram)

    def receive(self, timeout=1.0):
        """The next datagram, or None after `timeout` seconds."""
        ready, _, _ = select.select([self.sock], [], [], timeout)
        return self.sock.recv(65535) if ready else None

    def receive_all(self, quiet=0.3):
        """Every datagram until none comes for `quiet` seconds."""
        got = []
        while True:
            d = self.receive(quiet)
            if d is None:
                return got
            got.append(d)

    def query(self, target, match="=", max_hits=100, offset=0, text=None, timeout=20.0,
              retransmit=1.0, split=None):
        """The whole reply text of one query (raises on a timeout). `split` sends the request
        in datagrams of that many text bytes."""
        body = text if text is not None else request_text(target, match, max_hits, offset)
        pieces = [body[i:i + split] for i in range(0, len(body), split)] if split else [body]
        cid = self.new_id()
        held, total, acked = {}, 0, 0
        self.backoffs = 0

        def send_request():
            for i, piece in enumerate(pieces, start=1):
                last = len(pieces) if i == len(pieces) else 0
                self.send(header(cid, i, last, acked) + piece)

        send_request()
        deadline = time.monotonic() + timeout
        resend = time.monotonic() + retransmit
        while True:
            now = time.monotonic()
            if now > deadline:
                raise TimeoutError(f"no whole reply for {target!r}: held {sorted(held)} of {total}")
            d = self.receive(max(0.0, min(resend, deadline) - now))
            if d is None:
                send_request()
                resend = time.monotonic() + retransmit
                continue
            length, rid, seq, tot, _rt, backoff = parse_header(d)
            if rid != cid:
                continue
            if seq == 0:
                if backoff:
                    self.backoffs += 1
                    resend = time.monotonic() + backoff
                continue
            if tot:
                total = tot
            held.setdefault(seq, d[length:])
            while acked + 1 in held:
                acked += 1
            if total and acked == total:
                self.send(header(cid, 0, 0, acked))
                return b"".join(held[s] for s in range(1, total + 1))
            if backoff:
                # The server waits for an acknowledgement of what it sent so far.
                self.send(header(cid, 0, 0, acked))
