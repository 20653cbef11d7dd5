"""wellhead harvest against real FTP servers on loopback (vsftpd: LIST; pyftpdlib: MLSD, and
with MLSD switched off) and a scripted site for what they do not do on demand (a refused
login, a stall, a connection dropped mid-walk, a tree of 100,000 entries); then the index
answers the Archie query with the host, directory, size, mode and date of every file."""
import calendar
import gzip
import os
import re
import shutil
import sqlite3
import subprocess
import tempfile
import time
import unittest

from harness import ftp_server
from harness.ftp_server import FtpServer
from harness.ftp_tree_peer import FtpTreePeer, synthetic_tree
from harness.more_ftp_servers import PyftpdlibServer
from harness.require import require
from harness.wellhead_server import ArdpClient, WellheadServer, parse_links, wellhead_path

DAY = 86400
NOW = int(time.time())
# Six months back or more, ls shows the year and no time of day: those dates are midnights.
OLD = calendar.timegm((1993, 4, 28, 0, 0, 0))
RECENT = (NOW - 10 * DAY) // 60 * 60

# (path, bytes, mode, modified)
FILES = [
    ("README", b"read me\n", 0o644, OLD),
    ("pub/a.txt", b"hello", 0o644, RECENT),
    ("pub/run.sh", b"#!/bin/sh\n", 0o755, OLD + DAY),
    ("pub/sub/b.bin", b"x" * 1234, 0o640, OLD + 2 * DAY),
    ("pub/sub/deeper/c.dat", b"c" * 7, 0o644, OLD + 3 * DAY),
]


def archie_time(seconds):
    return time.strftime("%Y%m%d%H%M%SZ", time.gmtime(seconds))


def mode_text(mode, kind="-"):
    bits = "".join(c if mode & (1 << (8 - i)) else "-" for i, c in enumerate("rwxrwxrwx"))
    return kind + bits


def fill(root):
    """FILES under root, and two links: one to a file, one back up the tree."""
    for path, data, mode, modified in FILES:
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        os.chmod(full, mode)
        os.utime(full, (modified, modified))
    os.symlink("a.txt", os.path.join(root, "pub", "latest"))
    os.symlink("..", os.path.join(root, "pub", "up"))


def harvest(index, *args):
    return subprocess.run([wellhead_path(), "harvest", index, "--delay", "0"] + list(args),
                          capture_output=True, text=True, timeout=120)


def sites(index):
    r = subprocess.run([wellhead_path(), "sites", index], capture_output=True, text=True, timeout=30)
    assert r.returncode == 0, r.stderr
    return r.stdout


def packed_entries(data):
    """(directory id, name) of each entry of one packed block: varints of the directory id,
    the name's length, then the name, and the size, mode and time."""
    pos = 0

    def varint():
        nonlocal pos
        value, shift = 0, 0
        while True:
            b = data[pos]
            pos += 1
            value |= (b & 0x7f) << shift
            shift += 7
            if b < 0x80:
                return value
    while pos < len(data):
        directory, length = varint(), varint()
        name = data[pos:pos + length].decode("utf-8", "surrogateescape")
        pos += length
        varint(), varint(), varint()
        yield directory, name


def entries(index, origin):
    """{(directory, name)} of one source, read from the index file."""
    with sqlite3.connect(index) as db:
        paths = dict(db.execute("SELECT d.id, d.path FROM directory d JOIN source s ON s.id = d.source "
                                "WHERE s.origin = ?", (origin,)))
        blocks = db.execute("SELECT b.data FROM entry_block b JOIN source s ON s.id = b.source "
                            "WHERE s.origin = ?", (origin,))
        return {(paths[d], n) for (data,) in blocks for d, n in packed_entries(data)}


class HarvestCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="wellhead-harvest-")
        self.index = os.path.join(self.tmp, "index.db")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def harvested(self, url, method, *args):
        r = harvest(self.index, url, *args)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertRegex(r.stdout, rf"^{re.escape(url)}: \d+ entries, \d+ directories, \d+ skipped, "
                                   rf"by {method}, in [\d.]+ s(, stopped at --max-[a-z]+)?\n$")
        return r

    def assert_answers(self, host, expected):
        """Every (directory, name, size, mode text, modified) answered by an exact query."""
        with WellheadServer(self.index) as server:
            client = ArdpClient(server.port)
            try:
                for directory, name, size, mode, modified in expected:
                    with self.subTest(name=name):
                        got = parse_links(client.query(name, "="))
                        self.assertIn((host, f"{directory}/{name}", str(size), mode,
                                       archie_time(modified)), got)
            finally:
                client.close()

    def expected_files(self, modes=True):
        return [("/" + os.path.dirname(p) if os.path.dirname(p) else "", os.path.basename(p),
                 len(data), mode_text(mode) if modes else None, modified)
                for p, data, mode, modified in FILES]


@require(ftp_server.unavailable_reason())
class HarvestVsftpd(HarvestCase):
    """vsftpd has no MLSD: the walk lists with LIST."""

    def setUp(self):
        super().setUp()
        self.server = FtpServer(passive=True, active=False)
        fill(self.server.root)
        self.url = f"ftp://127.0.0.1:{self.server.port}/"

    def tearDown(self):
        self.server.stop()
        super().tearDown()

    def test_walk_with_list_finds_every_file_and_records_links_without_following_them(self):
        self.harvested(self.url, "LIST")
        self.assert_answers("127.0.0.1", self.expected_files())
        got = entries(self.index, self.url)
        self.assertIn(("/pub", "latest"), got)
        self.assertIn(("/pub", "up"), got)
        self.assertFalse([e for e in got if e[0].startswith("/pub/up")], got)
        with WellheadServer(self.index) as server:
            client = ArdpClient(server.port)
            link = parse_links(client.query("latest", "="))
            client.close()
        self.assertEqual([e[:2] + e[3:4] for e in link], [("127.0.0.1", "/pub/latest", "lrwxrwxrwx")])

    def test_published_listing_is_read_instead_of_walking(self):
        # The listing names a file that is not in the tree: only reading it can find it.
        listing = ("/:\ntotal 2\ndrwxr-xr-x 2 ftp ftp 512 Jan  3  1992 pub\n"
                   "-rw-r--r-- 1 ftp ftp 99 Jan  3  1992 top.txt\n\n"
                   "/pub:\ntotal 1\n-rw-r--r-- 1 ftp ftp 4321 Mar  4  1993 only-in-listing.tar\n"
                   "a line that is no entry\n")
        with gzip.open(os.path.join(self.server.root, "ls-lR.gz"), "wt") as f:
            f.write(listing)
        r = self.harvested(self.url, "listing /ls-lR.gz")
        self.assertIn(" 1 skipped,", r.stdout)
        self.assertEqual(entries(self.index, self.url),
                         {("", "pub"), ("", "top.txt"), ("/pub", "only-in-listing.tar")})
        self.assert_answers("127.0.0.1", [("/pub", "only-in-listing.tar", 4321, "-rw-r--r--",
                                           calendar.timegm((1993, 3, 4, 0, 0, 0)))])
        # A path below the top takes the top's listing, and keeps its own part of it.
        sub = self.url + "pub"
        self.harvested(sub, "listing /ls-lR.gz")
        self.assertEqual(entries(self.index, sub), {("/pub", "only-in-listing.tar")})

    def test_a_listing_that_is_not_gzip_is_passed_over_for_the_walk(self):
        self.server.put("ls-lR.gz", b"this is not gzip data at all")
        self.harvested(self.url, "LIST")
        self.assertIn(("/pub/sub", "b.bin"), entries(self.index, self.url))

    def test_limits_of_depth_and_a_path_below_the_top(self):
        url = self.url + "pub"
        self.harvested(url, "LIST", "--max-depth", "1")
        got = entries(self.index, url)
        self.assertIn(("/pub/sub", "deeper"), got)
        self.assertNotIn(("/pub/sub/deeper", "c.dat"), got)
        self.assertNotIn(("", "README"), got)


@require(ftp_server.unavailable_reason() or (shutil.which("openssl") is None and "openssl is not installed"))
class HarvestVsftpdTls(HarvestCase):
    """ftps://: AUTH TLS on the control connection and TLS on every listing's data connection;
    the server's certificate is checked."""

    def test_tls_with_the_certificate_vouched_for_and_without(self):
        cert, key = os.path.join(self.tmp, "cert.pem"), os.path.join(self.tmp, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", cert], check=True, capture_output=True, timeout=60)
        server = FtpServer(passive=True, active=False, settings={
            "ssl_enable": "YES", "allow_anon_ssl": "YES", "force_anon_data_ssl": "YES",
            "force_anon_logins_ssl": "YES", "rsa_cert_file": cert, "rsa_private_key_file": key,
            "ssl_ciphers": "HIGH"})
        self.addCleanup(server.stop)
        fill(server.root)
        url = f"ftps://127.0.0.1:{server.port}/"
        r = harvest(self.index, url)
        self.assertEqual(r.returncode, 3)
        self.assertIn("certificate", r.stderr)
        self.harvested(url, "LIST", "--cacert", cert)
        self.assert_answers("127.0.0.1", self.expected_files())
        # The same server refuses a session in the clear.
        r = harvest(self.index, f"ftp://127.0.0.1:{server.port}/")
        self.assertEqual(r.returncode, 3)
        self.assertIn("530", r.stderr)


@require(PyftpdlibServer.unavailable_reason())
class HarvestPyftpd(HarvestCase):
    def serve(self, mlsd):
        server = PyftpdlibServer(mlsd=mlsd)
        self.addCleanup(server.stop)
        fill(server.root)
        return f"ftp://127.0.0.1:{server.port}/"

    def test_walk_with_mlsd_takes_size_mode_and_time_from_the_facts(self):
        url = self.serve(mlsd=True)
        self.harvested(url, "MLSD")
        self.assert_answers("127.0.0.1", self.expected_files())
        # This server follows links in MLSD: the one back up the tree shows as a directory
        # whose unique fact is the top's, and is not walked again.
        got = entries(self.index, url)
        self.assertIn(("/pub", "up"), got)
        self.assertFalse([e for e in got if e[0].startswith("/pub/up")], got)

    def test_with_mlsd_switched_off_the_walk_lists_with_list(self):
        url = self.serve(mlsd=False)
        self.harvested(url, "LIST")
        self.assert_answers("127.0.0.1", self.expected_files())


class HarvestScriptedSite(HarvestCase):
    """A site of our own: failures keep the old entries, limits stop the walk where they say."""

    def setUp(self):
        super().setUp()
        self.peer = FtpTreePeer(synthetic_tree(100, 1000))  # 100 + 100,000 entries
        self.url = f"ftp://127.0.0.1:{self.peer.port}/"

    def tearDown(self):
        self.peer.close()
        super().tearDown()

    def count(self):
        return len(entries(self.index, self.url))

    def test_a_failing_site_keeps_its_old_entries_and_the_exit_code_says_so(self):
        r = self.harvested(self.url, "MLSD", "--max-depth", "0")
        self.assertEqual(self.count(), 100)
        self.assertEqual(self.peer.connections, 1)
        for mode, reason in [("refuse", r"530 no anonymous access"), ("stall", r"too slow|[Tt]imeout"),
                             ("drop", r".")]:
            with self.subTest(mode=mode):
                self.peer.mode = mode
                self.peer.drop_after = 2
                started = time.monotonic()
                r = harvest(self.index, self.url, "--timeout", "2")
                self.assertLess(time.monotonic() - started, 10)
                self.assertEqual(r.returncode, 3, r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertRegex(r.stderr, rf"^wellhead: {re.escape(self.url)}: .*({reason}).*; "
                                           r"its entries are kept\n$")
                self.assertEqual(self.count(), 100)
                self.assertRegex(sites(self.index), rf"^{re.escape(self.url)}: 100 entries, last .*, failed: ")
        # A good site beside a failing one is stored all the same.
        self.peer.mode = "refuse"
        other = FtpTreePeer({"/": [("x", "file", 1)]})
        try:
            r = harvest(self.index, self.url, f"ftp://127.0.0.1:{other.port}/")
        finally:
            other.close()
        self.assertEqual(r.returncode, 3)
        self.assertIn(f"ftp://127.0.0.1:{other.port}/: 1 entries", r.stdout)

    def test_limits_stop_a_walk_of_a_hundred_thousand_entries_where_they_say(self):
        r = self.harvested(self.url, "MLSD", "--max-entries", "5000")
        self.assertIn(", stopped at --max-entries", r.stdout)
        self.assertEqual(self.count(), 5000)
        self.assertRegex(sites(self.index), rf"{re.escape(self.url)}: 5000 entries, .*, stopped at --max-entries")
        self.harvested(self.url, "MLSD", "--max-depth", "0")
        self.assertEqual(self.count(), 100)
        # One directory listed per 0.3 s: a second's time ends the walk after a few.
        started = time.monotonic()
        r = harvest(self.index, self.url, "--delay", "0.3", "--max-time", "1")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertLess(time.monotonic() - started, 5)
        self.assertIn(", stopped at --max-time", r.stdout)
        self.assertLess(self.count(), 10 * 1000)
        # One connection for each harvest, every directory listed over it.
        self.assertEqual(self.peer.connections, 3)

    def test_progress_shows_on_a_terminal_only(self):
        # Standard error a terminal: the line that overwrites itself, then cleared; the
        # site's own line on standard output as always.
        import pty
        master, slave = pty.openpty()
        try:
            r = subprocess.run([wellhead_path(), "harvest", self.index, "--delay", "0", self.url],
                               stdout=subprocess.PIPE, stderr=slave, text=True, timeout=120)
            os.close(slave)
            shown = b""
            while True:
                try:
                    chunk = os.read(master, 65536)
                except OSError:  # the terminal's other end is closed: all is read
                    break
                if not chunk:
                    break
                shown += chunk
        finally:
            os.close(master)
        self.assertEqual(r.returncode, 0)
        self.assertIn(f"{self.url}: 100100 entries", r.stdout)
        text = shown.decode()
        self.assertRegex(text, rf"\r\x1b\[K{re.escape(self.url)}: \d+ entries, \d+ directories, \d+ entries/s")
        self.assertTrue(text.endswith("\r\x1b[K"), repr(text[-80:]))

    def test_the_whole_tree_over_one_connection(self):
        self.harvested(self.url, "MLSD")
        self.assertEqual(self.count(), 100100)
        self.assertEqual(self.peer.connections, 1)
        self.assertEqual(self.peer.listings, 101)


class SitesAndDrop(HarvestCase):
    def test_sites_lists_each_source_and_drop_removes_one(self):
        peer = FtpTreePeer({"/": [("x", "file", 1), ("d", "dir")], "/d": [("y", "file", 2)]})
        url = f"ftp://127.0.0.1:{peer.port}/"
        try:
            self.harvested(url, "MLSD")
        finally:
            peer.close()
        tree = os.path.join(self.tmp, "tree")
        os.makedirs(tree)
        open(os.path.join(tree, "z"), "w").close()
        r = subprocess.run([wellhead_path(), "index", self.index, "--host", "local.test", tree],
                           capture_output=True, text=True, timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = sites(self.index).splitlines()
        self.assertEqual(len(lines), 2, lines)
        self.assertRegex(lines[0], rf"^{re.escape(url)}: 3 entries, last \d{{4}}-\d\d-\d\d \d\d:\d\d:\d\d UTC, ok, [\d.]+ s$")
        self.assertRegex(lines[1], rf"^local\.test:{re.escape(os.path.realpath(tree))}: 1 entries, last .* UTC, ok$")

        def drop(source):
            return subprocess.run([wellhead_path(), "drop", self.index, source],
                                  capture_output=True, text=True, timeout=30)
        r = drop(url)
        self.assertEqual((r.returncode, r.stdout), (0, f"dropped {url}: 3 entries\n"), r.stderr)
        self.assertEqual(entries(self.index, url), set())
        r = drop(url)
        self.assertEqual(r.returncode, 5)
        self.assertIn("no such source", r.stderr)
        # A local source by its path alone, when only one host has it.
        r = drop(os.path.realpath(tree))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sites(self.index), "")


class HarvestCommandLine(HarvestCase):
    def test_usage_errors(self):
        for args in (["ftp://host.test/", "--max-depth"], ["http://host.test/"], [],
                     ["--max-entries", "0", "ftp://h.test/"], ["--delay", "1.2345", "ftp://h.test/"],
                     ["--sites", os.path.join(self.tmp, "missing")], ["--bogus", "1", "ftp://h.test/"]):
            with self.subTest(args=args):
                r = harvest(self.index, *args)
                self.assertEqual(r.returncode, 64, r.stderr)
                self.assertFalse(os.path.exists(self.index))

    def test_sites_file(self):
        peer = FtpTreePeer({"/": [("x", "file", 1)]})
        listing = os.path.join(self.tmp, "sites")
        with open(listing, "w") as f:
            f.write(f"# the sites we index\n\n  ftp://127.0.0.1:{peer.port}/   # ours\n")
        try:
            r = harvest(self.index, "--sites", listing)
        finally:
            peer.close()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(f"ftp://127.0.0.1:{peer.port}/: 1 entries", r.stdout)
        # As the package installs it, all comments: nothing to do, and no failure.
        with open(listing, "w") as f:
            f.write("# ftp://ftp.example.org/pub\n")
        r = harvest(self.index, "--sites", listing)
        self.assertEqual((r.returncode, r.stdout), (0, ""), r.stderr)
        self.assertIn("names no sites", r.stderr)


if __name__ == "__main__":
    unittest.main()
