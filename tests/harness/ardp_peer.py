#!/usr/bin/env python3
"""A scripted Archie server: ARDP datagrams over UDP on 127.0.0.1.

It answers each request with a Prospero directory listing (one LINK line and
its LINK-INFO lines per entry), split at line ends over several reply
datagrams with ARDP headers, and on demand misbehaves: reorders, duplicates or
drops datagrams, sends headerless, sequence-0 or foreign-connection datagrams
or raw bytes, sets the backoff field, or stays silent.

Output on standard output, one line each, flushed at once:
    PORT <port>                      first, once the socket is bound
    REQUEST <hex of the datagram>    every datagram received
    ANSWERED <datagrams sent>        after each answer has gone out
A retransmitted request (same connection) is answered with the reply datagrams
after its received-through value, in order, without drops or extras.

Entries come from --entry (repeatable; five words, '-' for a field left out), --entries FILE (a JSON list of
objects with host, path, size, modes, modified; a missing or null field leaves
its LINK-INFO line out; "archie": false puts the host on the LINK line and the
path as it is instead of ARCHIE/HOST/host/path), --generate N, or --text FILE
(the reply text as it stands).

Examples:
    ardp_peer.py --entry 'a.b.c /pub/x.tar 1234 -rw-r--r-- 19930512143000Z'
    ardp_peer.py --generate 1000 --order random --seed 7
    ardp_peer.py --silent
"""
import argparse
import json
import os
import random
import signal
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness.ardp_header import encode, parse_header  # noqa: E402

MAX_DATAGRAM = 1472
SERVER_NAME = "archie.peer.test"


def entry_text(entry):
    """The reply lines of one entry."""
    host, path = entry.get("host") or "", entry.get("path") or ""
    name = path.rsplit("/", 1)[-1] or "-"
    if entry.get("archie", True):
        link = f"LINK L FILE {name} INTERNET-D {SERVER_NAME} ASCII ARCHIE/HOST/{host}{path} 0\n"
    else:
        link = f"LINK L FILE {name} INTERNET-D {host} ASCII {path} 0\n"
    lines = [link]
    for attribute, key in (("SIZE", "size"), ("UNIX-MODES", "modes"),
                           ("LAST-MODIFIED", "modified")):
        value = entry.get(key)
        if value is not None:
            lines.append(f"LINK-INFO ADDITIONAL {attribute} ASCII {value}\n")
    return "".join(lines)


def generated_entries(count, seed):
    rng = random.Random(seed)
    entries = []
    for i in range(count):
        year = rng.randint(1988, 1996)
        entries.append({
            "host": f"ftp{i % 97}.site{i % 13}.example.org",
            "path": f"/pub/dir{i % 31}/file{i}.tar.Z",
            "size": str(rng.randint(0, 9999999)),
            "modes": rng.choice(["-rw-r--r--", "drwxr-xr-x", "-rwxr-xr-x"]),
            "modified": f"{year:04}{rng.randint(1, 12):02}{rng.randint(1, 28):02}"
                        f"{rng.randint(0, 23):02}{rng.randint(0, 59):02}00Z",
        })
    return entries


def split_text(text, limit):
    """Chunks of at most `limit` bytes, cut after line feeds where a line fits."""
    chunks, current = [], b""
    for line in text.splitlines(keepends=True):
        while len(line) > limit:
            if current:
                chunks.append(current)
                current = b""
            chunks.append(line[:limit])
            line = line[limit:]
        if len(current) + len(line) > limit:
            chunks.append(current)
            current = b""
        current += line
    if current:
        chunks.append(current)
    return chunks


class Peer:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        if args.text:
            with open(args.text, "rb") as f:
                text = f.read()
        else:
            entries = list(args.entry_objects)
            if args.entries:
                with open(args.entries) as f:
                    entries += json.load(f)
            if args.generate:
                entries += generated_entries(args.generate, args.seed)
            text = "".join(entry_text(e) for e in entries).encode("latin-1")
        self.chunks = split_text(text, args.packet_text)
        self.requests = 0
        self.answered = {}  # connection id -> reply datagrams by sequence number
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", args.port))

    def header_length(self):
        if self.args.header_length is not None:
            return self.args.header_length
        return 11 if self.args.backoff else 9

    def reply_datagrams(self, connection_id, acknowledged):
        """Sequence number -> datagram for the whole reply of one connection."""
        count = len(self.chunks)
        length = self.header_length()
        datagrams = {}
        for seq, chunk in enumerate(self.chunks, start=1):
            if self.args.total == "all" or (self.args.total == "last" and seq == count):
                total = count
            else:
                total = 0
            words = [connection_id, seq, total, acknowledged, self.args.backoff, 0, 0, 0, 0]
            datagrams[seq] = encode(length, words[: (length - 1) // 2]) + chunk
        return datagrams

    def first_answer(self, connection_id, acknowledged):
        args = self.args
        datagrams = self.reply_datagrams(connection_id, acknowledged)
        self.answered[connection_id] = datagrams
        order = list(datagrams)
        if args.order == "reverse":
            order.reverse()
        elif args.order == "random":
            self.rng.shuffle(order)
        elif args.order != "in":
            named = [int(s) for s in args.order.split(",")]
            order = named + [s for s in order if s not in named]
        order = [s for s in order if s not in args.drop]
        out = [bytes.fromhex(h) for h in args.raw]
        if args.headerless:
            out.append(b"".join(self.chunks)[:MAX_DATAGRAM])
            return out
        if args.zero_seq and datagrams:
            out.append(encode(9, [connection_id, 0, len(datagrams), 0]) + self.chunks[0])
        for i in range(args.foreign):
            seq = i % max(1, len(datagrams)) + 1
            foreign = (connection_id + 1 + i % 7) & 0xFFFF or 1
            out.append(encode(9, [foreign, seq, len(datagrams), 0]) +
                       (self.chunks[seq - 1] if self.chunks else b""))
        out += [datagrams[s] for s in order if s in datagrams]
        out += [datagrams[s] for s in args.duplicate if s in datagrams]
        return out

    def answer(self, request):
        """The datagrams that answer one request datagram."""
        _length, connection_id, _seq, _total, acknowledged, _backoff = parse_header(request)
        if self.args.connection_id == "zero":
            reply_id = 0
        elif self.args.connection_id == "same":
            reply_id = connection_id
        else:
            reply_id = int(self.args.connection_id)
        if reply_id in self.answered:
            held = self.answered[reply_id]
            return [held[s] for s in sorted(held) if s > acknowledged]
        return self.first_answer(reply_id, 1)

    def send_all(self, datagrams, address):
        for i, datagram in enumerate(datagrams):
            self.sock.sendto(datagram, address)
            if self.args.burst and (i + 1) % self.args.burst == 0:
                time.sleep(self.args.gap_ms / 1000.0)

    def run(self):
        print(f"PORT {self.sock.getsockname()[1]}", flush=True)
        while True:
            request, address = self.sock.recvfrom(65535)
            print(f"REQUEST {request.hex()}", flush=True)
            self.requests += 1
            if self.args.silent or self.requests <= self.args.ignore:
                continue
            datagrams = self.answer(request)
            self.send_all(datagrams, address)
            print(f"ANSWERED {len(datagrams)}", flush=True)


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--port", type=int, default=0, help="UDP port on 127.0.0.1 (0: any free port)")
    p.add_argument("--entry", action="append", default=[], metavar="'HOST PATH SIZE MODES MODIFIED'",
                   help="one reply entry, five words in one argument; a word '-' leaves that"
                        " field out (repeatable)")
    p.add_argument("--entries", help="JSON file with a list of entries")
    p.add_argument("--generate", type=int, default=0, help="add N generated entries")
    p.add_argument("--text", help="file with the reply text, used as it stands")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--packet-text", type=int, default=1000,
                   help="most text bytes per reply datagram (cut after line feeds)")
    p.add_argument("--header-length", type=int, help="reply header length (default 9, 11 with backoff)")
    p.add_argument("--order", default="in", help="in, reverse, random, or a list like 3,1,2 (the rest follow in order)")
    p.add_argument("--drop", type=int, action="append", default=[],
                   help="leave this datagram out of the first answer (repeatable)")
    p.add_argument("--duplicate", type=int, action="append", default=[],
                   help="send this datagram once more at the end (repeatable)")
    p.add_argument("--headerless", action="store_true", help="answer with one datagram without header")
    p.add_argument("--zero-seq", action="store_true", help="send a headered datagram with sequence 0 first")
    p.add_argument("--foreign", type=int, default=0,
                   help="send this many datagrams of other connections first")
    p.add_argument("--raw", action="append", default=[], metavar="HEX",
                   help="send these bytes first, as they are (repeatable; empty for a 0-byte datagram)")
    p.add_argument("--backoff", type=int, default=0, help="backoff field of the reply headers, seconds")
    p.add_argument("--total", choices=["all", "last", "none"], default="all",
                   help="which reply datagrams state the total")
    p.add_argument("--connection-id", default="same",
                   help="connection id of the replies: same (as the request), zero, or a number")
    p.add_argument("--ignore", type=int, default=0, help="leave the first N requests unanswered")
    p.add_argument("--silent", action="store_true", help="never answer")
    p.add_argument("--burst", type=int, default=0, help="pause after every N datagrams sent")
    p.add_argument("--gap-ms", type=float, default=1.0, help="length of that pause")
    p.add_argument("--lifetime", type=float, default=300.0, help="end after this many seconds")
    args = p.parse_args(argv)
    keys = ("host", "path", "size", "modes", "modified")
    args.entry_objects = []
    for text in args.entry:
        words = text.split()
        if len(words) != len(keys):
            p.error(f"--entry needs five words: {text!r}")
        args.entry_objects.append({k: (None if w == "-" else w) for k, w in zip(keys, words)})
    return args


def main(argv):
    args = parse_args(argv)
    signal.signal(signal.SIGALRM, lambda *_: sys.exit(0))
    signal.alarm(max(1, int(args.lifetime)))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        Peer(args).run()
    except (KeyboardInterrupt, BrokenPipeError):
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
