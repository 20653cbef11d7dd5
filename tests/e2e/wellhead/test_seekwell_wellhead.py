"""seekwell's window under Xvfb searching a real wellhead: an indexed tree and an ls-lR
listing, exact and by pattern, the Long and Short listings read through the clipboard, the
suffix filter, and a reply of many datagrams."""
import os
import shutil
import tempfile
import unittest

from harness.seekwell_window import (EXACT, SEARCH, SHORT, LONG, SUFFIX, TARGET, Seekwell,
                                     XServer, missing_tools, skip_unless_built)
from harness import netns
from harness.wellhead_server import WellheadServer, build_index
from harness.require import require

X_TAR = 736698600      # 1993-05-06 14:30:00 UTC
Y_TAR = 636459000      # 1990-03-03 10:10:00 UTC

LISTING = """\
.:
total 2
drwxr-xr-x   2 ftp  ftp      512 Jan  1  1990 doc
drwxr-xr-x   2 ftp  ftp      512 Jan  1  1990 pub

./doc:
total 0

./pub:
total 9
-rw-r--r--   1 ftp  ftp     4321 Feb  2  1991 x.tar
""" + "".join(f"-rw-r--r--   1 ftp  ftp     {i:4} Apr  4  1994 file{i:03}.tar.gz\n"
              for i in range(150))


def rows(lines):
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


# The Short listing of the pattern ^[xy]\.tar$: the tree's files and the listing's.
TARS_SHORT = rows([
    "19930506143000Z  1234 a.b.c /pub/x.tar",
    "19910202000000Z  4321 ftp.x.org /pub/x.tar",
    "19900303101000Z    99 a.b.c /pub/sub/y.tar",
    "",
])


@require(" ".join(missing_tools()))
class SeekwellAgainstWellheadTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        skip_unless_built()
        cls.tmp = tempfile.mkdtemp(prefix="wellhead-seekwell-")
        tree = os.path.join(cls.tmp, "tree")
        os.makedirs(os.path.join(tree, "pub", "sub"))
        for path, size, mtime in (("pub/x.tar", 1234, X_TAR), ("pub/sub/y.tar", 99, Y_TAR)):
            full = os.path.join(tree, path)
            with open(full, "wb") as f:
                f.write(b"\0" * size)
            os.chmod(full, 0o644)
            os.utime(full, (mtime, mtime))
        listing = os.path.join(cls.tmp, "ls-lR")
        with open(listing, "w") as f:
            f.write(LISTING)
        cls.index = os.path.join(cls.tmp, "index.db")
        build_index(cls.index, ["--host", "a.b.c", tree, "--host", "ftp.x.org", listing])
        cls.server = WellheadServer(cls.index)
        cls.x = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.x.close()
        cls.server.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def search(self, app, target, timeout=15):
        app.type_into(TARGET, target)
        app.click(SEARCH)
        app.wait_title("Archie - inactive", timeout=timeout)
        return app.copy_view_text()

    def test_exact_pattern_suffix_long_and_short(self):
        app = Seekwell(self.x, self.server.port)
        self.addCleanup(app.stop)
        # Long and Exact are checked at start: both hosts' x.tar, one block per host.
        self.assertEqual(self.search(app, "x.tar"), rows([
            "",
            "Host a.b.c",
            "",
            "     Location: /pub",
            "            FILE -rw-r--r--       1234   1993 14:30  x.tar",
            "",
            "Host ftp.x.org",
            "",
            "     Location: /pub",
            "            FILE -rw-r--r--       4321   1991 00:00  x.tar",
            "",
        ]))
        self.server.wait_line(r'^query 127\.0\.0\.1:\d+ = "x\.tar" hits 2 time ')

        # A pattern (Exact unchecked), Short: the tree's and the listing's files by name.
        app.click(EXACT)
        app.click(SHORT)
        self.assertEqual(self.search(app, r"^[xy]\.tar$"), TARS_SHORT)
        self.server.wait_line(r'^query 127\.0\.0\.1:\d+ R "\^\[xy\]\\x5c\.tar\$" hits 3 ')

        # The suffix keeps the hosts that end with it, whatever the case.
        app.type_into(SUFFIX, "X.ORG")
        app.click(LONG)
        self.assertEqual(self.search(app, "^(x.tar|doc)$"), rows([
            "",
            "Host ftp.x.org",
            "",
            "       DIRECTORY drwxr-xr-x        512   1990 00:00  doc",
            "     Location: /pub",
            "            FILE -rw-r--r--       4321   1991 00:00  x.tar",
            "",
        ]))

    @unittest.skipUnless(netns.kernel_has_ipv6(), "the kernel here has no IPv6")
    def test_a_server_on_ipv6_loopback(self):
        # The same index served on [::1]: the setting names the server in brackets.
        with WellheadServer(self.index, address="[::1]") as six:
            app = Seekwell(self.x, six.port, address="[::1]")
            self.addCleanup(app.stop)
            app.click(EXACT)
            app.click(SHORT)
            self.assertEqual(self.search(app, r"^[xy]\.tar$"), TARS_SHORT)
            six.wait_line(r'^query \[::1\]:\d+ R ')

    def test_reply_of_many_datagrams(self):
        # 100 entries (seekwell's most) need many datagrams: the first is all the server
        # sends before seekwell's retransmission acknowledges it.
        app = Seekwell(self.x, self.server.port)
        self.addCleanup(app.stop)
        app.click(EXACT)
        app.click(SHORT)
        expected = [f"19940404000000Z {i:5} ftp.x.org /pub/file{i:03}.tar.gz" for i in range(100)]
        self.assertEqual(self.search(app, "^file"), rows(expected + [""]))
        self.assertTrue(self.server.alive())


# 624 names that match "^many": more than the classic 100.
MANY = 624
MANY_LISTING = ".:\ntotal 1\ndrwxr-xr-x   2 ftp  ftp      512 Jan  1  1990 big\n\n./big:\n" + "".join(
    f"-rw-r--r--   1 ftp  ftp     {i:4} Apr  4  1994 many{i:03}.txt\n" for i in range(MANY))


@require(" ".join(missing_tools()))
class MaxHitsAgainstWellheadTest(unittest.TestCase):
    """maxhits: the request's first number; with modern, the title's note when the hits reach
    it and the server's ERROR line whole."""

    @classmethod
    def setUpClass(cls):
        skip_unless_built()
        cls.tmp = tempfile.mkdtemp(prefix="wellhead-maxhits-")
        listing = os.path.join(cls.tmp, "ls-lR")
        with open(listing, "w") as f:
            f.write(MANY_LISTING)
        index = os.path.join(cls.tmp, "index.db")
        build_index(index, ["--host", "big.example", listing])
        cls.server = WellheadServer(index)
        cls.x = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.x.close()
        cls.server.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def search(self, app, target, title="Archie - inactive"):
        app.type_into(TARGET, target)
        app.click(SEARCH)
        app.wait_title(title, timeout=20)
        return app.copy_view_text().decode("latin-1").split("\r\n")

    def start(self, *args):
        app = Seekwell(self.x, self.server.port, args=args)
        self.addCleanup(app.stop)
        app.click(EXACT)  # patterns
        app.click(SHORT)  # a line an entry
        return app

    def names(self, lines):
        return [line for line in lines if " big.example /big/many" in line]

    def test_without_the_setting_a_search_stops_at_100_and_errors_show_their_first_word(self):
        app = self.start()
        self.assertEqual(len(self.names(self.search(app, "^many"))), 100)
        self.server.wait_line(r'^query 127\.0\.0\.1:\d+ R "\^many" hits 100 ')
        self.assertEqual(self.search(app, "[abc"), ["ERROR", "", ""])  # the view ends in a blank line

    def test_maxhits_asks_for_more(self):
        app = self.start("-maxhits=1000")
        names = self.names(self.search(app, "^many"))
        self.assertEqual(len(names), MANY)
        self.assertEqual(names[-1], f"19940404000000Z   {MANY - 1} big.example /big/many{MANY - 1}.txt")
        self.server.wait_line(r'^query 127\.0\.0\.1:\d+ R "\^many" hits 624 ')

    def test_modern_notes_when_the_hits_reach_maxhits_and_shows_the_servers_reason(self):
        # A small maxhits keeps the reply short: seekwell acknowledges a window of the
        # server's datagrams only as it retransmits.
        app = self.start("-modern", "-maxhits=150")
        names = self.names(self.search(
            app, "^many", "Archie - inactive - 150 hits, the most asked for: more may exist"))
        self.assertEqual(len(names), 150)
        # All of them: no note.
        self.assertEqual(len(self.names(self.search(app, "^many0"))), 100)
        self.assertEqual(self.search(app, "[abc"),
                         ["ERROR bad regular expression: missing ]: [abc", "", ""])


if __name__ == "__main__":
    unittest.main()
