"""wellhead serve against a raw ARDP client on loopback: replies of one and of many
datagrams, requests split over datagrams, lost and reordered acknowledgements,
retransmissions, duplicates, foreign connection ids, malformed requests, load; and the
command line around it (index, stats, exit codes, SIGHUP)."""
import gzip
import os
import pwd
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from harness.driver import BUILD_DIR, copy_program
from harness import netns
from harness.require import require
from harness.wellhead_server import (
    ArdpClient, WellheadServer, build_index, wellhead_path, header, parse_header, parse_links, request_text)

HOST_TREE = "ftp.tree.test"
HOST_LIST = "ftp.list.test"
MTIME = 736000000  # 1993-04-28 12:26:40 UTC


def listing_text(count):
    lines = [".:", "total 3", "drwxr-xr-x   2 ftp  ftp   512 Jan  3  1992 pub", "",
             "./pub:", "total 999"]
    for i in range(count):
        lines.append(f"-rw-r--r--   1 ftp  ftp  {1000 + i:6} Mar  4  1993 file{i:03}.tar.gz")
    lines += ["this line is noise", "-rw-r--r--   1 ftp  ftp  77 Jun  1 10:20 Spaced Name.txt", ""]
    return "\n".join(lines) + "\n"


class WellheadProtocolTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="wellhead-e2e-")
        tree = os.path.join(cls.tmp, "tree")
        os.makedirs(os.path.join(tree, "pub", "sub"))
        with open(os.path.join(tree, "pub", "x.tar"), "wb") as f:
            f.write(b"x" * 1234)
        os.utime(os.path.join(tree, "pub", "x.tar"), (MTIME, MTIME))
        open(os.path.join(tree, "pub", "sub", "README"), "w").close()
        cls.listing = os.path.join(cls.tmp, "ls-lR.gz")
        with gzip.open(cls.listing, "wt") as f:
            f.write(listing_text(300))
        cls.index = os.path.join(cls.tmp, "index.db")
        build_index(cls.index, ["--host", HOST_TREE, tree, "--host", HOST_LIST, cls.listing])
        cls.server = WellheadServer(cls.index)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        self.client = ArdpClient(self.server.port)

    def tearDown(self):
        self.client.close()
        self.assertTrue(self.server.alive(), self.server.errors)

    def first_answer(self, text, cid=0x1234):
        """The datagrams that answer one request datagram, before any acknowledgement."""
        self.client.send(header(cid, 1, 1, 0) + text)
        return self.client.receive_all(0.4)

    def test_exact_match_of_an_indexed_file_is_one_datagram(self):
        got = self.first_answer(request_text("x.tar", "="))
        self.assertEqual(len(got), 1)
        length, cid, seq, total, acked, _ = parse_header(got[0])
        self.assertEqual((length, cid, seq, total, acked), (9, 0x1234, 1, 1, 1))
        self.assertEqual(parse_links(got[0][length:]),
                         [(HOST_TREE, "/pub/x.tar", "1234", "-rw-r--r--", "19930428122640Z")])
        self.server.wait_line(r'^query 127\.0\.0\.1:\d+ = "x\.tar" hits 1 time [\d.]+ ms$')

    def test_long_reply_waits_for_the_acknowledgement_then_comes_whole(self):
        text = request_text("^file", "R", max_hits=100)
        request_bytes = 9 + len(text)
        first = self.first_answer(text)
        # Nothing beyond three times the request before the client has shown it is there.
        self.assertLessEqual(sum(len(d) for d in first), 3 * request_bytes)
        self.assertEqual([parse_header(d)[2] for d in first], [1])
        _, _, _, total, _, backoff = parse_header(first[0])
        self.assertEqual(backoff, 1)
        self.assertGreater(total, 10)
        # The acknowledgement brings the rest, numbered, each with the total, none too big.
        self.client.send(header(0x1234, 1, 1, 1) + text)
        rest = self.client.receive_all(0.4)
        seqs = [parse_header(d)[2] for d in rest]
        self.assertEqual(seqs, list(range(2, total + 1)))
        self.assertTrue(all(parse_header(d)[3] == total and len(d) <= 1472 for d in rest))
        reply = b"".join(d[parse_header(d)[0]:] for d in first + rest)
        entries = parse_links(reply)
        self.assertEqual([e[1] for e in entries], [f"/pub/file{i:03}.tar.gz" for i in range(100)])
        self.assertEqual(entries[7], (HOST_LIST, "/pub/file007.tar.gz", "1007", "-rw-r--r--",
                                      "19930304000000Z"))

    def test_request_split_over_datagrams_gives_the_same_reply(self):
        whole = self.client.query("file01", "S")
        for split in (10, 40, 100):
            self.assertEqual(self.client.query("file01", "S", split=split), whole)
        self.assertEqual(len(parse_links(whole)), 10)

    def test_lost_and_reordered_acknowledgements(self):
        text = request_text(".", "R", max_hits=300)
        cid = 0x0BAD
        first = self.first_answer(text, cid)
        total = parse_header(first[0])[3]
        self.assertGreater(total, 34)
        # An acknowledgement alone opens the window: 32 datagrams past it.
        self.client.send(header(cid, 0, 0, 1))
        self.assertEqual([parse_header(d)[2] for d in self.client.receive_all(0.4)],
                         list(range(2, 34)))
        # The client lost everything after 5: its retransmission says so and gets 6 on.
        self.client.send(header(cid, 1, 1, 5) + text)
        self.assertEqual([parse_header(d)[2] for d in self.client.receive_all(0.4)],
                         list(range(6, 38)))
        # A stale acknowledgement arriving late changes nothing; a newer one moves on.
        self.client.send(header(cid, 0, 0, 3))
        self.assertEqual(self.client.receive_all(0.3), [])
        self.client.send(header(cid, 0, 0, 20))
        self.assertEqual([parse_header(d)[2] for d in self.client.receive_all(0.4)],
                         list(range(38, min(total, 52) + 1)))
        # Acknowledging datagrams never sent is ignored.
        self.client.send(header(cid, 0, 0, total + 5))
        self.assertEqual(self.client.receive_all(0.3), [])

    def test_retransmissions_and_duplicates(self):
        text = request_text("x.tar", "=")
        datagram = header(0x7777, 1, 1, 0) + text
        # Two copies at once are answered once.
        self.client.send(datagram)
        self.client.send(datagram)
        self.assertEqual(len(self.client.receive_all(0.4)), 1)
        # A retransmission after the repeat interval that acknowledges nothing gets it again.
        time.sleep(0.6)
        self.client.send(datagram)
        self.assertEqual(len(self.client.receive_all(0.4)), 1)
        # Having acknowledged everything, the client is answered anew only by a new query.
        self.client.send(header(0x7777, 0, 0, 1))
        self.assertEqual(self.client.receive_all(0.3), [])

    def test_foreign_connection_ids_are_kept_apart(self):
        text = request_text("x.tar", "=")
        # Acknowledgements and request halves of connections nobody opened get nothing.
        self.client.send(header(0x4242, 0, 0, 1))
        self.client.send(header(0x4243, 2, 2, 0) + text)
        self.assertEqual(self.client.receive_all(0.3), [])
        # Interleaved halves of two connections: each is answered on its own id.
        half = len(text) // 2
        self.client.send(header(0x5001, 1, 0, 0) + text[:half])
        self.client.send(header(0x5002, 1, 0, 0) + request_text("README", "=")[:10])
        self.client.send(header(0x5001, 2, 2, 0) + text[half:])
        got = self.client.receive_all(0.4)
        self.assertEqual([parse_header(d)[1] for d in got], [0x5001])
        self.assertEqual(parse_links(got[0][9:])[0][1], "/pub/x.tar")

    def test_malformed_requests_get_an_error_line_or_nothing(self):
        refused = [
            b"VERSION 2\nDIRECTORY ASCII ARCHIE/MATCH(1,0,=)/x\nLIST\n",
            b"HELLO\n",
            b"VERSION 1\nDIRECTORY ASCII ARCHIE/MATCH(1,0,Z)/x\nLIST\n",
            b"VERSION 1\nDIRECTORY ASCII ARCHIE/MATCH(a,0,=)/x\nLIST\n",
            b"VERSION 1\nDIRECTORY ASCII ARCHIE/MATCH(1,0,=)/\nLIST\n",
            b"VERSION 1\nDIRECTORY ASCII ARCHIE/MATCH(1,0,=)/x\n",
            b"VERSION 1\nDIRECTORY ASCII ARCHIE/MATCH(1,0,=)/x\x00y\nLIST\n",
            request_text("a(b", "R"),
            request_text("x{1000}{1000}", "R"),
            request_text("y" * 2000, "S", max_hits=1)[:1400],
        ]
        for text in refused:
            with self.subTest(text=text[:60]):
                reply = self.client.query(None, text=text)
                self.assertRegex(reply, rb"^ERROR [^\n]+\n$")
        dropped = [
            b"",
            b"VERSION 1 with no header at all\n",
            b"\x00" + request_text("x.tar"),
            b"\x05\x00\x01\x00\x01" + request_text("x.tar"),
            b"\x13\x00",
            header(0x6100, 0, 0, 0) + request_text("x.tar"),
            header(0x6101, 3, 2, 0) + request_text("x.tar"),
            header(0x6102, 40, 40, 0) + request_text("x.tar"),
            header(0x6103, 1, 1, 0) + b"x" * 2000,
            os.urandom(600),
        ]
        for d in dropped:
            self.client.send(d)
        got = self.client.receive_all(0.4)
        self.assertTrue(all(g[9:].startswith(b"ERROR") for g in got), got)
        self.assertTrue(parse_links(self.client.query("x.tar")))

    def test_match_types_offset_and_max(self):
        hosts_paths = lambda reply: [(e[0], e[1]) for e in parse_links(reply)]
        self.assertEqual(hosts_paths(self.client.query("README", "=")), [(HOST_TREE, "/pub/sub/README")])
        self.assertEqual(hosts_paths(self.client.query("readme", "=")), [])
        self.assertEqual(hosts_paths(self.client.query("readme", "C")), [(HOST_TREE, "/pub/sub/README")])
        self.assertEqual(hosts_paths(self.client.query("EADM", "S")), [(HOST_TREE, "/pub/sub/README")])
        self.assertEqual(hosts_paths(self.client.query("Spaced Name.txt", "=")),
                         [(HOST_LIST, "/pub/Spaced Name.txt")])
        got = hosts_paths(self.client.query(r"^file[0-9]+\.tar\.gz$", "R", max_hits=3, offset=10))
        self.assertEqual(got, [(HOST_LIST, f"/pub/file{i:03}.tar.gz") for i in (10, 11, 12)])
        # Asking for no limit, or more than the ceiling, gets the ceiling (1000).
        self.assertEqual(len(parse_links(self.client.query("file", "S", max_hits=0))), 300)
        self.assertEqual(len(parse_links(self.client.query("nothing-like-it", "S"))), 0)

    def test_sighup_reads_the_index_again(self):
        extra = os.path.join(self.tmp, "extra")
        os.makedirs(extra, exist_ok=True)
        open(os.path.join(extra, "fresh.txt"), "w").close()
        build_index(self.index, ["--host", "ftp.extra.test", extra])
        self.assertEqual(parse_links(self.client.query("fresh.txt")), [])
        start = len(self.server.lines)
        self.server.signal(signal.SIGHUP)
        self.server.wait_line(r"^reloaded: \d+ entries", start=start)
        self.assertEqual([e[:2] for e in parse_links(self.client.query("fresh.txt"))],
                         [("ftp.extra.test", "/fresh.txt")])


class WellheadLoadTest(unittest.TestCase):
    """A server with a queue of one: a burst of queries is told to back off, and each
    client that honours the backoff gets its whole reply in the end."""

    def test_burst_gets_backoff_and_every_query_its_reply(self):
        tmp = tempfile.mkdtemp(prefix="wellhead-load-")
        self.addCleanup(shutil.rmtree, tmp, True)
        listing = os.path.join(tmp, "ls-lR")
        with open(listing, "w") as f:
            f.write(listing_text(300))
        index = os.path.join(tmp, "index.db")
        build_index(index, ["--host", HOST_LIST, listing])
        with WellheadServer(index, ["--queue", "1", "--backoff", "1"]) as server:
            clients = [ArdpClient(server.port, f"127.0.2.{i + 1}") for i in range(20)]
            text = request_text("file1", "S")
            for i, c in enumerate(clients):
                c.cid = 0x100 + i
            # The whole burst is in the socket before the server reads it.
            os.kill(server.proc.pid, signal.SIGSTOP)
            for c in clients:
                c.send(header(c.cid, 1, 1, 0) + text)
            os.kill(server.proc.pid, signal.SIGCONT)
            backoffs = 0
            for c in clients:
                for d in c.receive_all(0.3):
                    _, cid, seq, _, _, backoff = parse_header(d)
                    if seq == 0:
                        self.assertEqual((cid, backoff), (c.cid, 1))
                        backoffs += 1
            self.assertGreater(backoffs, 0)
            for c in clients:
                self.assertEqual(len(parse_links(c.query("file1", "S"))), 100)
                c.close()
            self.assertTrue(server.alive())


def exchange(client, cid, pieces, held, acked, rounds=20):
    """Retransmits the request (its pieces, each with the acknowledgement) until the reply
    held by sequence number is whole, as a careful client does; the acknowledgement reached
    and the reply's total."""
    total = 0
    for _ in range(rounds):
        for i, piece in enumerate(pieces, start=1):
            client.send(header(cid, i, len(pieces) if i == len(pieces) else 0, acked) + piece)
        for d in client.receive_all(0.4):
            length, rid, seq, tot, _, _ = parse_header(d)
            if rid != cid or seq == 0:
                continue
            total = tot or total
            held.setdefault(seq, d[length:])
        while acked + 1 in held:
            acked += 1
        if total and acked == total:
            break
    return acked, total


class WellheadOpenInternetTest(unittest.TestCase):
    """What anyone who can send UDP datagrams may try: a pattern that matches the empty line
    after the last name, a table full of request halves, replies forgotten half-sent,
    late request fragments, and acknowledgements forged blind from another's address."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="wellhead-open-")
        listing = os.path.join(cls.tmp, "ls-lR")
        with open(listing, "w") as f:
            f.write(listing_text(2000))
        cls.index = os.path.join(cls.tmp, "index.db")
        build_index(cls.index, ["--host", HOST_LIST, listing])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def server(self, *args, **kw):
        server = WellheadServer(self.index, list(args), **kw)
        self.addCleanup(server.stop)
        return server

    def client(self, server, address="127.0.0.1"):
        c = ArdpClient(server.port, address)
        self.addCleanup(c.close)
        return c

    def test_patterns_matching_the_empty_line_after_the_last_name(self):
        server = self.server()
        c = self.client(server)
        for pattern, hits in (("^$", 0), ("^$|^file007", 1), ("$", 20), ("^", 20), ("x*$", 20)):
            with self.subTest(pattern=pattern):
                self.assertEqual(len(parse_links(c.query(pattern, "R", max_hits=20))), hits)
        self.assertTrue(server.alive())
        self.assertEqual(len(parse_links(c.query("file001.tar.gz"))), 1)

    def test_table_full_of_request_halves_leaves_room_for_a_real_query(self):
        server = self.server()
        # 4096 first halves of two-part requests, 13 bytes each, 16 from each of 256 addresses.
        flood = []
        for a in range(256):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.addCleanup(s.close)
            s.bind((f"127.0.{5 + a // 250}.{1 + a % 250}", 0))
            flood.append(s)
            for cid in range(1, 17):
                s.sendto(header(cid, 1, 2, 0) + b"VERS", ("127.0.0.1", server.port))
        c = self.client(server, "127.0.9.1")
        reply = c.query("file001.tar.gz", timeout=8)
        self.assertEqual(len(parse_links(reply)), 1)
        self.assertEqual(c.backoffs, 0)

    def test_reply_forgotten_half_sent_comes_whole_and_the_same(self):
        # One connection at a time: another client's query makes the server forget ours.
        server = self.server("--connections", "1")
        c = self.client(server)
        text = request_text("^file1", "R", max_hits=300)
        whole = c.query(None, text=text)
        cid = 0x2222
        # Two copies reach the server before it answers: more bytes than one copy.
        os.kill(server.proc.pid, signal.SIGSTOP)
        c.send(header(cid, 1, 1, 0) + text)
        c.send(header(cid, 1, 1, 0) + text)
        os.kill(server.proc.pid, signal.SIGCONT)
        held = {}
        for d in c.receive_all(0.4):
            held.setdefault(parse_header(d)[2], d[parse_header(d)[0]:])
        self.assertEqual(sorted(held), [1])
        c.send(header(cid, 0, 0, 1))
        for d in c.receive_all(0.4):
            held.setdefault(parse_header(d)[2], d[parse_header(d)[0]:])
        self.assertGreater(len(held), 10)
        # The client kept datagrams 1 to 5 (the others were lost), then the server forgot.
        held = {seq: piece for seq, piece in held.items() if seq <= 5}
        other = self.client(server, "127.0.0.2")
        self.assertTrue(parse_links(other.query("file001.tar.gz")))
        acked, total = exchange(c, cid, [text], held, 5)
        self.assertEqual((acked, len(held)), (total, total))
        self.assertEqual(b"".join(held[s] for s in range(1, total + 1)), whole)

    def test_late_fragment_of_a_finished_request_joins_no_other(self):
        server = self.server()
        c = self.client(server)
        text = request_text("file001.tar.gz")
        half = len(text) // 2
        cid = 0x3333
        held = {}
        acked, total = exchange(c, cid, [text[:half], text[half:]], held, 0)
        self.assertEqual((acked, total), (1, 1))
        c.send(header(cid, 0, 0, 1))
        # A late copy of the second half, then a new query on the same id.
        c.send(header(cid, 2, 2, 0) + text[half:])
        time.sleep(0.1)
        held = {}
        exchange(c, cid, [request_text("file002.tar.gz")], held, 0, rounds=3)
        self.assertEqual([e[1] for e in parse_links(b"".join(held.values()))], ["/pub/file002.tar.gz"])


@require(None if netns.available() else "needs root for network namespaces")
class WellheadForgedSourceTest(unittest.TestCase):
    """Acknowledgements forged blind: an attacker sends requests and acknowledgements 1, 33,
    65, ... with a victim's address as their source, in namespaces of the test's own (victim,
    server, attacker in a line). What reaches the victim stays within the destination rate."""

    def test_blind_acknowledgements_from_a_forged_source_draw_no_more_than_the_rate(self):
        tmp = tempfile.mkdtemp(prefix="wellhead-forged-")
        self.addCleanup(shutil.rmtree, tmp, True)
        listing = os.path.join(tmp, "ls-lR")
        with open(listing, "w") as f:
            f.write(listing_text(2000))
        index = os.path.join(tmp, "index.db")
        build_index(index, ["--host", HOST_LIST, listing])
        net = netns.Network()
        self.addCleanup(net.cleanup)
        victim, middle, attacker = net.line(["victim", "server", "attacker"])
        # The server answers a source its route to lies elsewhere: no reverse-path filter.
        for key in ("all", "default"):
            middle.sysctl(f"net.ipv4.conf.{key}.rp_filter", 0)
        for dev in middle.run("ls", "/sys/class/net").split():
            middle.sysctl(f"net.ipv4.conf.{dev}.rp_filter", 0)
        rate = 20000
        server = WellheadServer(index, ["--destination-rate", str(rate)], address=middle.address,
                                netns=middle.ns)
        self.addCleanup(server.stop)
        with netns.entered(victim.ns):
            sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sink.bind((victim.address, 0))
        self.addCleanup(sink.close)
        with netns.entered(attacker.ns):
            forger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            forger.setsockopt(socket.SOL_IP, 19, 1)  # IP_TRANSPARENT: any source address
            forger.bind((victim.address, sink.getsockname()[1]))
        self.addCleanup(forger.close)
        target = (middle.address, server.port)
        text = request_text(".", "R", max_hits=1000)
        sent = received = 0

        def count(pause):
            # The victim never answers; it only counts what reaches it.
            nonlocal received
            deadline = time.monotonic() + pause
            while select.select([sink], [], [], max(0.0, deadline - time.monotonic()))[0]:
                received += len(sink.recv(65535))

        start = time.monotonic()
        cid = 1
        while time.monotonic() - start < 3.0:
            cid += 1
            # Each acknowledgement once the server has had time to send what the last opened.
            for n in [None] + list(range(1, 200, 32)):
                d = header(cid, 1, 1, 0) + text if n is None else header(cid, 0, 0, n)
                forger.sendto(d, target)
                sent += len(d)
                count(0.01)
        count(1.0)
        elapsed = time.monotonic() - start
        # One second's worth at once, then the rate.
        self.assertLessEqual(received, rate * (elapsed + 1))
        self.assertGreater(received, rate)  # the attack did draw a reply
        self.assertTrue(server.alive())


class WellheadCommandLineTest(unittest.TestCase):
    def run_wellhead(self, *args, timeout=30):
        return subprocess.run([wellhead_path()] + list(args), capture_output=True,
                              text=True, timeout=timeout)

    def test_version_help_and_usage_errors(self):
        r = self.run_wellhead("--version")
        self.assertEqual(r.returncode, 0)
        self.assertRegex(r.stdout, r"^wellhead \(netsuite\) \d+\.\d+\.\d+\n$")
        version = r.stdout.split()[-1]
        with open(os.path.join(BUILD_DIR, "man", "wellhead.1")) as f:
            title = next(line for line in f if line.startswith(".TH "))
        self.assertIn(f'"netsuite {version}"', title)
        r = self.run_wellhead("--help")
        self.assertEqual(r.returncode, 0)
        self.assertIn("serve DB", r.stdout)
        for args in ([], ["frobnicate"], ["index", "db"], ["index", "db", "/tmp"],
                     ["index", "db", "--host", "bad host", "/tmp"], ["serve"],
                     ["serve", "db", "--listen", "nowhere"], ["serve", "db", "--max-hits", "0"],
                     ["serve", "db", "--bogus", "1"], ["stats"]):
            with self.subTest(args=args):
                r = self.run_wellhead(*args)
                self.assertEqual(r.returncode, 64, r.stderr)
                self.assertIn("usage:", r.stderr)

    def test_index_and_address_that_cannot_be_opened(self):
        tmp = tempfile.mkdtemp(prefix="wellhead-cli-")
        self.addCleanup(shutil.rmtree, tmp, True)
        missing = os.path.join(tmp, "missing.db")
        self.assertEqual(self.run_wellhead("serve", missing).returncode, 5)
        self.assertEqual(self.run_wellhead("stats", missing).returncode, 5)
        not_index = os.path.join(tmp, "text.db")
        with open(not_index, "w") as f:
            f.write("not a database\n" * 100)
        r = self.run_wellhead("serve", not_index)
        self.assertEqual(r.returncode, 5)
        self.assertIn("wellhead:", r.stderr)
        index = os.path.join(tmp, "index.db")
        build_index(index, ["--host", "h.test", tmp])
        # 192.0.2.1 is no address of this machine; nothing is sent to it.
        r = self.run_wellhead("serve", index, "--listen", "192.0.2.1:1525")
        self.assertEqual(r.returncode, 5)
        self.assertIn("cannot listen on 192.0.2.1:1525", r.stderr)
        taken = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        taken.bind(("127.0.0.1", 0))
        self.addCleanup(taken.close)
        r = self.run_wellhead("serve", index, "--listen", f"127.0.0.1:{taken.getsockname()[1]}")
        self.assertEqual(r.returncode, 5)

    def test_index_replaces_a_source_and_keeps_it_when_it_cannot_be_read(self):
        tmp = tempfile.mkdtemp(prefix="wellhead-cli-")
        self.addCleanup(shutil.rmtree, tmp, True)
        index = os.path.join(tmp, "index.db")
        listing = os.path.join(tmp, "ls-lR")
        with open(listing, "w") as f:
            # A line far longer than any listing's is skipped, not held.
            f.write(listing_text(5) + "-rw-r--r-- " + "x" * 300000 + "\n")
        r = build_index(index, ["--host", HOST_LIST, listing])
        self.assertIn(f"{HOST_LIST} {listing}: 7 entries, 2 skipped", r.stdout)
        with open(listing, "w") as f:
            f.write(listing_text(2))
        build_index(index, ["--host", HOST_LIST, listing])
        stats = self.run_wellhead("stats", index)
        self.assertEqual(stats.returncode, 0)
        self.assertIn(f"{HOST_LIST} listing {listing}: 4 entries, 1 skipped, indexed ", stats.stdout)
        self.assertTrue(stats.stdout.endswith("1 sources, 4 entries, 1 skipped\n"), stats.stdout)
        # A gzip listing cut short, and a source that is gone, leave the entries alone.
        cut = os.path.join(tmp, "cut.gz")
        with open(cut, "wb") as f:
            f.write(gzip.compress(listing_text(200).encode())[:900])
        os.replace(cut, listing)
        r = build_index(index, ["--host", HOST_LIST, listing, "--host", "gone.test",
                                os.path.join(tmp, "gone")], check=False)
        self.assertEqual(r.returncode, 5)
        self.assertIn("are kept", r.stderr)
        self.assertIn("4 entries", self.run_wellhead("stats", index).stdout)

    def test_messages_say_why_the_index_or_a_source_cannot_be_used(self):
        """Run as a user without rights (nobody, when the tests run as root)."""
        tmp = tempfile.mkdtemp(prefix="wellhead-cli-")
        self.addCleanup(shutil.rmtree, tmp, True)
        wellhead = copy_program("wellhead", tmp)
        own = os.path.join(tmp, "own")  # the user's own folder
        locked = os.path.join(tmp, "locked")
        os.mkdir(own)
        os.mkdir(locked, 0o555)
        listing = os.path.join(tmp, "ls-lR")
        secret = os.path.join(tmp, "secret")
        for path, mode in ((listing, 0o644), (secret, 0)):
            with open(path, "w") as f:
                f.write(listing_text(2))
            os.chmod(path, mode)
        prefix = []
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(own, nobody.pw_uid, nobody.pw_gid)
            prefix = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                      "--clear-groups", "--"]
        index = os.path.join(own, "index.db")
        cases = [
            # the index, the source, what the one line says
            (os.path.join(tmp, "nofolder", "index.db"), listing,
             f"wellhead: {tmp}/nofolder/index.db: the folder {tmp}/nofolder does not exist\n"),
            (os.path.join(locked, "index.db"), listing,
             f"wellhead: {locked}/index.db: the folder {locked} is not writable (the index and "
             "its journal are made there)\n"),
            (index, os.path.join(tmp, "nonexistent"),
             f"wellhead: {tmp}/nonexistent: cannot be read: No such file or directory; its "
             "entries are kept\n"),
            (index, secret,
             f"wellhead: {secret}: cannot be read: Permission denied; the entries of h.test "
             f"{secret} are kept\n"),
        ]
        for db, source, said in cases:
            with self.subTest(db=db, source=source):
                r = subprocess.run(prefix + [wellhead, "index", db, "--host", "h.test", source],
                                   capture_output=True, text=True, timeout=30)
                self.assertEqual((r.returncode, r.stderr), (5, said))

    def test_a_full_disk_says_so_and_leaves_no_journal(self):
        tmp = tempfile.mkdtemp(prefix="wellhead-cli-")
        self.addCleanup(shutil.rmtree, tmp, True)
        full = os.path.join(tmp, "full")
        os.mkdir(full)
        listing = os.path.join(tmp, "ls-lR")
        with open(listing, "w") as f:
            f.write(listing_text(5000))
        index = os.path.join(full, "index.db")
        # A small tmpfs in a mount namespace of the test's own; gone when wellhead ends.
        script = ('mount -t tmpfs -o size=128k tmpfs "$1" || exit 77; shift; "$@"; code=$?; '
                  'ls -a "$0"; exit $code')
        r = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script,
                            full, full, wellhead_path(), "index", index, "--host", HOST_LIST,
                            listing], capture_output=True, text=True, timeout=60)
        if r.returncode == 77 or "unshare:" in r.stderr:
            self.skipTest(f"needs root and a mount namespace: {r.stderr.strip()}")
        self.assertEqual(r.returncode, 5, r.stderr)
        self.assertEqual(r.stderr, f"wellhead: {index}: the disk is full\n")
        self.assertEqual(sorted(r.stdout.split()), [".", "..", "index.db"])


if __name__ == "__main__":
    unittest.main()
