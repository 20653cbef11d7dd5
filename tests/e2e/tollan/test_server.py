"""tollan against a real Telnet server (inetutils telnetd) on 127.0.0.1: a remote
shell through stream mode, and vi through the terminal mode in a tmux pane."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from harness import netns, telnet_server, telnet_tmux
from harness.driver import SOURCE_DIR, Program, program_path
from harness.telnet_server import TelnetServer
from harness.require import require


@require(None if telnet_server.available() else "inetutils-telnetd is not installed")
class RemoteShell(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tollan-home-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.server = TelnetServer(self.home)
        self.addCleanup(self.server.close)

    def test_command_output_and_exit(self):
        with Program(["tollan", "127.0.0.1", str(self.server.port)]) as prog:
            prog.expect("^Connected$")
            # The prompt is a row not yet ended: stream mode shows it with the line typed.
            prog.send("echo $((6 * 7)) > answer; cat answer\n")
            prog.expect("^remote\\$ echo \\$\\(\\(6 \\* 7\\)\\) > answer; cat answer\n42$")
            prog.send("exit\n")
            self.assertEqual(prog.wait(timeout=15), 0)
        with open(os.path.join(self.home, "answer")) as f:
            self.assertEqual(f.read(), "42\n")

    def test_term_names_the_terminal_and_gives_its_size(self):
        # (options, TERM on the host, stty size): without the setting, telnetd's defaults.
        for argv, term, size in (((), "network", "0 0"), (("-term",), "tollan", "25 80"),
                                 (("-term=vt100",), "vt100", "25 80")):
            with self.subTest(argv=argv), Program(
                    ["tollan", "127.0.0.1", str(self.server.port), *argv]) as prog:
                prog.expect("^Connected$")
                prog.send("echo T=$TERM; stty size\n")
                prog.expect(f"^T={term}\n{size}$")
                prog.send("exit\n")
                self.assertEqual(prog.wait(timeout=15), 0)


    @staticmethod
    def wait_in_foreground(argv, timeout=10.0):
        """Waits until a process runs argv as the foreground job of its terminal: an
        interrupt sent before that reaches the shell instead."""
        wanted = ("\0".join(argv) + "\0").encode()
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as f:
                        if f.read() != wanted:
                            continue
                    with open(f"/proc/{pid}/stat") as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                except OSError:
                    continue
                if fields[2] == fields[5]:  # its process group is the terminal's foreground
                    return
            time.sleep(0.02)
        raise AssertionError(f"{argv} did not start in the foreground")

    def test_prompt_sends_reach_the_remote_shell(self):
        with Program(["tollan", "127.0.0.1", str(self.server.port), "-escape=prompt"]) as prog:
            prog.expect("^Connected$")
            prog.send("echo READY\n")  # once it shows, the host echoes and the shell reads
            prog.expect("^READY$")
            # A duration of its own, so that the process is this test's.
            prog.send("sleep 59.25 && echo SLEPT\n")
            self.wait_in_foreground(["sleep", "59.25"])
            # IAC IP: the server interrupts the remote sleep; IAC AYT: it says it is there.
            prog.send("\x1dsend ip\n\n")
            prog.send("\x1dsend ayt\n\n")
            prog.expect("^\\[Yes\\]$")
            prog.expect("^\\^C$")
            # Typed ahead of the shell's next prompt, the output may share its row.
            prog.send("echo after-$((1 + 1))\n")
            prog.expect("after-2$")
            self.assertNotIn("\nSLEPT\n", prog.output)
            prog.send("\x1dclose\n")
            self.assertEqual(prog.wait(timeout=15), 0)


@require(None if telnet_server.available() and netns.ipv6_available()
         else "needs inetutils-telnetd, root and a kernel with IPv6")
class RemoteShellOverIpv6(unittest.TestCase):
    """telnetd listening on an IPv6 address: on ::1, and across a router between namespaces
    of the test's own (fd00::/8)."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tollan-home-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)

    def run_shell(self, argv, shown, netns_name=None):
        with Program(["tollan", *argv], netns=netns_name) as prog:
            prog.expect(f"^Trying {re.escape(shown)}\nConnected$")
            prog.send("echo six-$((2 * 3))\n")
            prog.expect("^six-6$")
            prog.send("exit\n")
            self.assertEqual(prog.wait(timeout=15), 0)

    def test_loopback_literal_with_and_without_brackets(self):
        server = TelnetServer(self.home, address="::1")
        self.addCleanup(server.close)
        for argv in (["::1", str(server.port)], [f"[::1]:{server.port}"],
                     [f"[0:0::1]:{server.port}", "9"]):
            with self.subTest(argv=argv):
                self.run_shell(argv, "::1")

    def test_across_a_router(self):
        net = netns.Network(ipv6=True)
        self.addCleanup(net.cleanup)
        client, _router, dest = net.line(["client", "router", "dest"])
        with netns.entered(dest.ns):
            server = TelnetServer(self.home, address=dest.address6)
        self.addCleanup(server.close)
        self.run_shell([dest.address6, str(server.port)], dest.address6, client.ns)


@require(None if telnet_server.available() and telnet_tmux.available() else "needs inetutils-telnetd and tmux")
class FullScreen(unittest.TestCase):
    ARGS = ()

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tollan-home-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.server = self.start_server()
        self.addCleanup(self.server.close)
        self.status = os.path.join(self.home, "status")
        self.pane = telnet_tmux.TmuxPane(
            [program_path("tollan"), "127.0.0.1", str(self.server.port), *self.ARGS], self.status)
        self.addCleanup(self.pane.close)

    def start_server(self):
        terminfo = os.path.join(self.home, "terminfo")
        subprocess.run(["tic", "-o", terminfo, f"{SOURCE_DIR}/telnet/tollan.terminfo"], check=True)
        return TelnetServer(self.home, env={"TERMINFO": terminfo})

    def shell(self, line):
        self.pane.type(line)
        self.pane.keys("Enter")

    def assert_terminal_restored(self):
        modes = self.pane.terminal_modes()
        for mode in ("icanon", "echo", "isig", "icrnl", "opost"):
            self.assertIn(mode, modes)

    def login(self):
        self.pane.wait_for("remote$")
        self.shell("export TERM=tollan; stty rows 25 cols 80")

    def test_vi_edits_and_saves_a_file_and_the_terminal_comes_back(self):
        pane = self.pane
        self.login()
        self.shell("vi notes.txt")
        # vi names the file before its first full redraw: wait for the empty buffer's lines.
        pane.wait_until(lambda screen: '"notes.txt"' in screen and screen.count("\n~") >= 20,
                        "vi's empty buffer")
        pane.type("ihello world")
        pane.keys("Escape")
        # Cursor keys reach vi as VT100 sequences: four to the left is the "w".
        for _ in range(4):
            pane.keys("Left")
        pane.type("iX")
        pane.keys("Escape")
        pane.wait_for("hello Xworld")
        pane.type(":wq")
        pane.keys("Enter")
        pane.wait_for("remote$")
        with open(os.path.join(self.home, "notes.txt")) as f:
            self.assertEqual(f.read(), "hello Xworld\n")
        self.shell("exit")
        self.assertEqual(pane.exit_code(), 0)
        self.assert_terminal_restored()

    def test_top_fills_the_screen_and_quits(self):
        self.login()
        self.shell("top -d 1")
        # top draws its screen in several writes: the header row comes after the summary.
        screen = self.pane.wait_until(
            lambda screen: any(r.split()[:2] == ["PID", "USER"] for r in screen.split("\n")),
            "top's header row")
        self.assertTrue(screen.split("\n")[0].startswith("top - "), screen)
        self.pane.type("q")
        self.pane.wait_for("remote$")
        self.shell("exit")
        self.assertEqual(self.pane.exit_code(), 0)

    def test_ctrl_c_goes_to_the_host(self):
        self.login()
        self.shell("sleep 60 && echo SLEPT")
        self.pane.wait_for("sleep 60 && echo SLEPT")
        self.pane.keys("C-c")  # interrupts the remote sleep, not tollan
        self.shell("echo after-$((1 + 1))")
        screen = self.pane.wait_for("after-2\n", timeout=10)
        self.assertNotIn("\nSLEPT\n", screen)
        self.shell("exit")
        self.assertEqual(self.pane.exit_code(), 0)

    def test_closing_the_terminal_ends_at_once_and_restores_it(self):
        self.login()
        os.kill(self.pane.pid(), signal.SIGHUP)
        self.assertEqual(self.pane.exit_code(), 255)
        self.assert_terminal_restored()


class FullScreenWithTerm(FullScreen):
    """With -term the host needs nothing but the terminal description, installed for
    the user as tic does by default: no TERM to set, no stty."""
    ARGS = ("-term",)
    # About the terminal mode, not the host's set-up: run once, above.
    test_ctrl_c_goes_to_the_host = None
    test_closing_the_terminal_ends_at_once_and_restores_it = None

    def start_server(self):
        subprocess.run(["tic", "-o", os.path.join(self.home, ".terminfo"),
                        f"{SOURCE_DIR}/telnet/tollan.terminfo"], check=True)
        return TelnetServer(self.home)

    def login(self):
        self.pane.wait_for("remote$")

    def test_clear_empties_the_screen(self):
        self.login()
        self.shell("echo MARK-$((2 + 2))")
        self.pane.wait_for("MARK-4")
        self.shell("clear")
        screen = self.pane.wait_until(lambda sc: "MARK" not in sc and sc.startswith("remote$"),
                                      "the prompt alone at the top")
        self.assertEqual(screen.strip(), "remote$")
        self.shell("exit")
        self.assertEqual(self.pane.exit_code(), 0)


class PromptInAPane(FullScreen):
    """escape=prompt in the terminal mode: the prompt is drawn over the session's screen,
    which comes back as it was."""
    ARGS = ("-escape=prompt",)
    test_vi_edits_and_saves_a_file_and_the_terminal_comes_back = None
    test_top_fills_the_screen_and_quits = None
    test_ctrl_c_goes_to_the_host = None
    test_closing_the_terminal_ends_at_once_and_restores_it = None

    def test_continue_puts_the_screen_back(self):
        pane = self.pane
        self.login()
        self.shell("clear; echo MARK-$((2 + 2))")
        pane.wait_for("MARK-4\nremote$")
        before, cursor = pane.screen(), pane.cursor()
        pane.keys("C-]")
        pane.wait_for("\ntollan>")
        self.shell("status")
        pane.wait_for("Received")
        self.shell("help")
        pane.wait_for("this list")
        self.assertNotEqual(pane.screen(), before)
        pane.keys("Enter")
        pane.wait_until(lambda screen: screen == before and pane.cursor() == cursor,
                        "the session's screen as it was")
        self.shell("echo again-$((3 + 3))")  # the session goes on
        pane.wait_for("again-6")
        self.shell("exit")
        self.assertEqual(pane.exit_code(), 0)

    def test_close_and_quit_end_with_their_codes(self):
        self.login()
        self.pane.keys("C-]")
        self.pane.wait_for("\ntollan>")
        self.shell("close")
        self.assertEqual(self.pane.exit_code(), 0)
        self.assert_terminal_restored()
        pane = telnet_tmux.TmuxPane([program_path("tollan"), "127.0.0.1", str(self.server.port),
                                     *self.ARGS], self.status + "-quit")
        self.addCleanup(pane.close)
        pane.wait_for("remote$")
        pane.keys("C-]")
        pane.wait_for("\ntollan>")
        pane.type("quit")
        pane.keys("Enter")
        self.assertEqual(pane.exit_code(), 255)


@require(None if telnet_server.available() and telnet_tmux.available() and shutil.which("telnet")
         else "needs inetutils-telnetd, tmux and telnet")
class SameScreenAsTelnet(unittest.TestCase):
    """vim in tollan (-term) and in Debian's telnet, panes of the same size, the same keys:
    telnetd sends vim's carriage returns as CR NUL, and both panes must end up the same."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tollan-home-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        subprocess.run(["tic", "-o", os.path.join(self.home, ".terminfo"),
                        f"{SOURCE_DIR}/telnet/tollan.terminfo"], check=True)
        with open(os.path.join(self.home, "long.txt"), "w") as f:
            for i in range(1, 301):
                # Some lines wider than the screen, so that vim wraps them too.
                f.write(f"line {i} " + "word " * (i * 7 % 23) + "\n")
        self.server = TelnetServer(self.home)
        self.addCleanup(self.server.close)
        port = str(self.server.port)
        self.panes = {}
        for name, argv in (("tollan", [program_path("tollan"), "127.0.0.1", port, "-term"]),
                           ("telnet", ["telnet", "127.0.0.1", port])):
            pane = telnet_tmux.TmuxPane(argv, os.path.join(self.home, f"status-{name}"))
            self.addCleanup(pane.close)
            self.panes[name] = pane

    def each(self, action):
        for pane in self.panes.values():
            action(pane)

    def keys(self, *keys, literal=False):
        self.each(lambda pane: pane.type(keys[0]) if literal else pane.keys(*keys))

    @staticmethod
    def shown(pane):
        # The time in vim's undo message may differ by a second between the two.
        screen = re.sub(r"\d+ seconds? ago", "N seconds ago", pane.screen())
        return screen, pane.cursor()

    def assert_same_screens(self, timeout=15.0):
        end = time.monotonic() + timeout
        while True:
            (ours, our_cursor), (theirs, their_cursor) = (
                self.shown(self.panes[name]) for name in ("tollan", "telnet"))
            if ours == theirs and our_cursor == their_cursor:
                return
            if time.monotonic() > end:
                self.fail(f"tollan (cursor {our_cursor}):\n{ours}\n"
                          f"telnet (cursor {their_cursor}):\n{theirs}")
            time.sleep(0.1)

    # (keys, typed as text): the case; after each step both panes show the same.
    VIM_STEPS = [("vi -n long.txt", True), ("Enter", False),  # no swap file: both open it
                 (":set number", True), ("Enter", False),  # CR NUL on the bottom row
                 ("C-f", False), (":", True), ("Escape", False),
                 ("100G", True), ("dd", True), ("u", True), ("o", True), ("Escape", False)]

    def test_vim_moves_and_redraws_show_as_in_telnet(self):
        self.each(lambda pane: pane.wait_for("remote$"))
        for keys, literal in self.VIM_STEPS:
            with self.subTest(keys=keys):
                self.keys(keys, literal=literal)
                if keys != "vi -n long.txt":  # the banners above differ until vim clears
                    self.assert_same_screens()
                if keys == "Escape":
                    time.sleep(0.3)  # an Escape followed at once by a key is a key sequence
        self.keys(":q!", literal=True)
        self.keys("Enter")
        self.each(lambda pane: pane.wait_for("remote$"))
        self.keys("exit", literal=True)
        self.keys("Enter")
        self.assertEqual(self.panes["tollan"].exit_code(), 0)


if __name__ == "__main__":
    unittest.main()
