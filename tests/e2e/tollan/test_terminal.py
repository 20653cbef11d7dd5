"""tollan's terminal mode in tmux panes, compared cell by cell with the console's
own screen: once the output is quiet the pane shows exactly the screen (in a pane
smaller than it, the part around the cursor), whatever arrived in one piece,
and after a resize nothing else. The expected screen comes from tollan_screen,
which runs the same bytes through the session onto the console's screen model."""
import os
import random
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import telnet_server, telnet_tmux
from harness.driver import SOURCE_DIR, program_path
from harness.require import require
from harness.tcp_recorder import RecordingProxy
from harness.telnet_peer import CURSOR_REPORT, ESC, TelnetPeer
from harness.telnet_server import TelnetServer

# What tollan writes itself before the host's bytes.
PREAMBLE = b"tollan - Telnet client\r\nTrying 127.0.0.1\r\nConnected\r\n"


def console_screen(data, sizes):
    """The rows a pane of the last size shows for the host's bytes (the sizes before
    it are resizes after them), and the cursor there as (column, row)."""
    args = [f"{rows}x{columns}" for columns, rows in sizes]
    out = subprocess.run([program_path("tollan_screen"), *args], input=PREAMBLE + data,
                         capture_output=True, check=True).stdout.decode("utf-8")
    lines = out.split("\n")[:-1]
    _, column, row = lines[-1].split()
    return lines[:-1], (int(column), int(row))


def differences(expected, cursor, pane, pane_cursor, whole):
    """What the pane shows other than the screen; empty when it shows exactly that.
    A pane taller than the screen shows it from the row that puts the cursors
    together; above that lie older lines, unless the pane must be `whole`."""
    offset = pane_cursor[1] - cursor[1]
    if pane_cursor[0] != cursor[0] or offset < 0 or offset + len(expected) > len(pane):
        return [f"cursor at {pane_cursor}, the screen's at {cursor}"]
    found = []
    for i, shown in enumerate(pane):
        j = i - offset
        if j < 0 and not whole:
            continue
        want = expected[j] if 0 <= j < len(expected) else ""
        if shown.rstrip(" ") != want:
            found.append(f"row {i + 1}: pane {shown!r}, screen {want!r}")
    return found


@require(None if telnet_tmux.available() else "tmux is not installed")
class PaneTest(unittest.TestCase):
    def start_pane(self, port, columns, rows):
        self.status = os.path.join(self.dir, f"status-{columns}x{rows}")
        pane = telnet_tmux.TmuxPane([program_path("tollan"), "127.0.0.1", str(port)], self.status,
                                    columns=columns, rows=rows)
        self.addCleanup(pane.close)
        self.assertEqual(pane.size(), (columns, rows))
        return pane

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tollan-terminal-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def assert_pane_shows(self, pane, data, sizes, whole=False, timeout=20.0):
        """Waits until the pane shows what the console's screen shows for the bytes
        (data: bytes, or a function giving the bytes received so far)."""
        end = time.monotonic() + timeout
        while True:
            expected, cursor = console_screen(data() if callable(data) else data, sizes)
            shown = pane.screen().split("\n")[:sizes[-1][1]]
            found = differences(expected, cursor, shown, pane.cursor(), whole)
            if not found:
                return
            if time.monotonic() > end:
                self.fail("the pane is not the console's screen:\n" + "\n".join(found[:12]) +
                          "\npane:\n" + "\n".join(shown) + "\nscreen:\n" + "\n".join(expected))
            time.sleep(0.05)


def random_stream(rng, pieces):
    """Text, line ends, backspaces, tabs, cursor moves, erases and bursts of lines."""
    words = ["alpha", "beta", "x", "0123456789", "[brackets]", "a;b", "~tilde~", "caf\xc3\xa9",
             "\xe9t\xe9", "\xe4\xb8\xad", "end."]
    out = bytearray()
    for _ in range(pieces):
        k = rng.randrange(100)
        if k < 30:
            out += rng.choice(words).encode("latin-1") + b" " * rng.randrange(3)
        elif k < 40:
            out += b"\r\n"
        elif k < 43:
            out += rng.choice([b"\r", b"\n"])
        elif k < 47:
            out += b"\b" * rng.randint(1, 5)
        elif k < 50:
            out += b"\t"
        elif k < 58:
            out += ESC + b"[%d%s" % (rng.randrange(30), rng.choice([b"A", b"B", b"C", b"D"]))
        elif k < 64:
            out += ESC + b"[%d;%dH" % (rng.randrange(32), rng.randrange(100))
        elif k < 72:
            out += ESC + rng.choice([b"[J", b"[0J", b"[1J", b"[K", b"[1K", b"[2K"])
        elif k < 73:
            out += ESC + b"[2J"
        elif k < 78:
            start = rng.randrange(1000)
            out += b"".join(b"line %d of a burst\r\n" % n for n in range(start, start + rng.randint(10, 70)))
        elif k < 82:
            out += bytes(rng.randrange(33, 127) for _ in range(rng.randint(60, 200)))
        else:
            out += ESC + rng.choice([b"[1m", b"[0m", b"[?25l", b"[?25h", b"[31;1m"])
    return bytes(out)


class ScriptedHost(PaneTest):
    """A scripted host's bytes in panes of several sizes."""

    def connect(self, columns=80, rows=25):
        self.peer = TelnetPeer()
        self.addCleanup(self.peer.__exit__)
        pane = self.start_pane(self.peer.port, columns, rows)
        self.peer.accept()
        return pane

    def send_and_settle(self, data, rng=None):
        """Sends the bytes (in random pieces with short pauses, given rng), then waits
        until tollan has taken them all: it answers the cursor report asked after them."""
        pieces = [data]
        if rng:
            pieces, rest = [], data
            while rest:
                n = rng.randint(1, 3000)
                pieces.append(rest[:n])
                rest = rest[n:]
        for piece in pieces:
            self.peer.send(piece)
            if rng and rng.random() < 0.3:
                time.sleep(rng.random() * 0.02)
        self.peer.send(ESC + b"[6n")
        self.peer.expect(CURSOR_REPORT, timeout=30)
        return data + ESC + b"[6n"

    def test_lines_that_scroll_and_a_sequence_in_the_same_send(self):
        lines = b"".join(b"r%02d\r\n" % i for i in range(30))
        for tail in (ESC + b"[A", ESC + b"[2J" + ESC + b"[HTOP"):
            with self.subTest(tail=tail):
                pane = self.connect()
                self.peer.send(lines + tail)
                self.assert_pane_shows(pane, lines + tail, [(80, 25)])
                pane.close()
                self.peer.close()

    def test_random_streams_in_panes_of_several_sizes(self):
        for columns, rows in ((80, 25), (80, 24), (60, 15), (100, 30)):
            with self.subTest(size=f"{columns}x{rows}"):
                rng = random.Random(20261220 + columns * rows)
                pane = self.connect(columns, rows)
                sent = b""
                for _ in range(15):
                    sent += self.send_and_settle(random_stream(rng, 60), rng)
                    self.assert_pane_shows(pane, sent, [(columns, rows)])
                pane.close()
                self.peer.close()


@require(None if telnet_server.available() and telnet_tmux.available() else "needs inetutils-telnetd and tmux")
class RemoteShell(PaneTest):
    """A real shell and vi through a relay that keeps what the server sent."""

    def connect(self, columns, rows):
        home = os.path.join(self.dir, f"home-{columns}x{rows}")
        os.mkdir(home)
        terminfo = os.path.join(home, "terminfo")
        subprocess.run(["tic", "-o", terminfo, f"{SOURCE_DIR}/telnet/tollan.terminfo"], check=True)
        with open(os.path.join(home, "wide.txt"), "w") as f:
            for n in range(1, 41):
                f.write(f"line {n:02d} " + "abcdefghij" * 7 + "\n")
        server = TelnetServer(home, env={"TERMINFO": terminfo})
        self.addCleanup(server.close)
        self.proxy = RecordingProxy(server.port)
        self.addCleanup(self.proxy.close)
        pane = self.start_pane(self.proxy.port, columns, rows)
        pane.wait_for("remote$")
        return pane

    def act(self, pane, sizes, text="", keys=(), whole=False):
        """Types the text and keys, waits until the host has answered and gone quiet,
        and compares the pane with the console's screen."""
        before = len(self.proxy.data())
        if text:
            pane.type(text)
        if keys:
            pane.keys(*keys)
        self.proxy.settle(before)
        self.assert_pane_shows(pane, self.proxy.data, sizes, whole)

    def test_small_panes_show_the_part_around_the_cursor(self):
        for columns, rows in ((80, 24), (60, 15)):
            with self.subTest(size=f"{columns}x{rows}"):
                size = [(columns, rows)]
                pane = self.connect(columns, rows)
                self.act(pane, size, "export TERM=tollan; stty rows 25 cols 80; seq 1 30", ["Enter"])
                self.act(pane, size, "vi wide.txt", ["Enter"])
                self.act(pane, size, ":")  # the cursor goes to vi's last row
                self.act(pane, size, keys=["Escape"])
                self.act(pane, size, "20G$")  # to the end of a long line
                self.act(pane, size, ":q!", ["Enter"])
                pane.type("exit")
                pane.keys("Enter")
                self.assertEqual(pane.exit_code(), 0)

    def test_a_resize_redraws_the_whole_pane(self):
        pane = self.connect(100, 30)
        sizes = [(100, 30)]
        self.act(pane, sizes, "export TERM=tollan; stty rows 25 cols 80; vi wide.txt", ["Enter"])
        for columns, rows in ((70, 20), (100, 30)):
            pane.resize(columns, rows)
            sizes.append((columns, rows))
            self.assert_pane_shows(pane, self.proxy.data, sizes, whole=True)
        self.act(pane, sizes, ":q!", ["Enter"])
        pane.type("exit")
        pane.keys("Enter")
        self.assertEqual(pane.exit_code(), 0)


if __name__ == "__main__":
    unittest.main()
