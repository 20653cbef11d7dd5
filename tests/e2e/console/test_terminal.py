"""The console's terminal mode, through a small program on it (console_probe)
in an 80 x 25 tmux pane: raw keys, the screen drawn with the terminal's own
sequences, and the terminal's modes restored however the program ends."""
import os
import shutil
import subprocess
import time
import unittest

from harness.driver import program_path
from harness.require import require


@require(None if shutil.which("tmux") else "tmux is not installed")
class TerminalMode(unittest.TestCase):
    def setUp(self):
        self.socket = f"console-e2e-{os.getpid()}-{id(self)}"
        self.dir = os.path.realpath(os.environ.get("TMPDIR", "/tmp"))
        self.probe = program_path("console_probe")
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "env -i PATH=/usr/bin:/bin TERM=screen PS1='$ ' "
                  "bash --norc --noprofile")
        self.wait_for("$")

    def tearDown(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), check=True,
                              capture_output=True, text=True).stdout

    def keys(self, *keys):
        self.tmux("send-keys", *keys)
        time.sleep(0.15)

    def pane(self):
        return self.tmux("capture-pane", "-p")

    def wait_for(self, text, timeout=10):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if text in self.pane():
                return
            time.sleep(0.05)
        self.fail(f"{text!r} did not appear; pane:\n{self.pane()}")

    def probe_pid(self):
        """The probe started by this test's shell (tests run side by side)."""
        shell = self.tmux("display-message", "-p", "#{pane_pid}").strip()
        pids = subprocess.run(["pgrep", "-P", shell, "-f", self.probe], capture_output=True,
                              text=True).stdout.split()
        self.assertEqual(len(pids), 1, pids)
        return pids[0]

    def run_probe(self, options="", shown="name :"):
        """Starts the probe with the terminal's modes saved before and compared after."""
        self.keys(f"clear; stty -g > {self.dir}/before.{self.socket}; {self.probe} {options}; "
                  f"echo code=$?; stty -g | cmp -s - {self.dir}/before.{self.socket} && echo modes-kept; "
                  f"rm {self.dir}/before.{self.socket}", "Enter")
        self.wait_for(shown)

    def test_keys_as_the_console_delivers_them(self):
        self.run_probe("-seq")
        self.keys("bx", "BSpace", "ob", "Enter")
        self.wait_for("hello bob")
        self.keys("Up")
        self.keys("C-h")
        self.keys("BSpace")
        self.keys("Escape")
        time.sleep(0.1)
        self.keys("q")
        self.wait_for("modes-kept")
        pane = self.pane()
        codes = [line.split()[1] for line in pane.splitlines() if line.startswith("key ")]
        self.assertEqual(codes, ["27", "91", "65", "127", "8", "27"])
        # What the program wrote stays, the shell goes on below it.
        self.assertIn("console probe\nname : bob\nhello bob\n", pane)
        self.assertIn("byeexit handler\ncode=0\nmodes-kept", pane)

    def test_redirected_text_output_starts_every_line_at_the_margin(self):
        # Redirected text is a stream into the raw terminal, which leaves "\n" alone;
        # a row is written once the cursor leaves it.
        self.run_probe("-bios", shown="console probe")
        self.keys("bob", "Enter")
        self.wait_for("hello bob")
        self.keys("q")
        self.wait_for("modes-kept")
        self.assertIn("console probe\nname : bob\nhello bob\n", self.pane())

    def test_cursor_keys_dropped_without_sequences(self):
        self.run_probe()
        self.keys("x", "Enter")
        self.keys("Up", "F1", "Left", "a")
        self.keys("q")
        self.wait_for("modes-kept")
        codes = [line.split()[1] for line in self.pane().splitlines() if line.startswith("key ")]
        self.assertEqual(codes, ["97"])

    def test_modes_restored_however_it_ends(self):
        for how, options, code in (("C-c", "", "0"), ("TERM", "-nobreak -code 255", "255"),
                                   ("HUP", "-nobreak -code 255", "255"), ("QUIT", "", "131")):
            with self.subTest(how=how):
                self.run_probe(options)
                if how.startswith("C-"):
                    self.keys(how)
                else:
                    subprocess.run(["kill", "-" + how, self.probe_pid()], check=True)
                self.wait_for("code=" + code)
                self.wait_for("modes-kept")

    def test_stopped_and_continued(self):
        self.run_probe()
        self.keys("s", "Enter")
        self.wait_for("hello s")
        subprocess.run(["kill", "-TSTP", self.probe_pid()], check=True)
        self.wait_for("Stopped")
        self.keys("stty -a | grep -o ' icanon '", "Enter")  # the shell has its own modes back
        self.wait_for(" icanon ")
        self.keys("fg", "Enter")
        time.sleep(0.3)
        self.keys("a")
        self.wait_for("key 97 at")
        self.keys("q")
        self.wait_for("modes-kept")

    def test_scrolling_keeps_rows_in_place(self):
        self.run_probe()
        self.keys("z", "Enter")
        for _ in range(30):
            self.tmux("send-keys", "k")
        self.wait_for("key 107 at 1,25")
        rows = self.pane().splitlines()
        self.assertEqual(len(rows), 25)
        self.assertEqual(rows[-2], "key 107 at 1,25")
        self.assertEqual(rows[-3], "key 107 at 1,25")
        self.keys("q")
        self.wait_for("modes-kept")

    def test_lines_reach_the_terminal_with_one_line_end_each(self):
        # One carriage return and one line feed a line, whatever the tty's output modes.
        text = os.path.join(self.dir, f"text.{self.socket}")
        with open(text, "wb") as f:
            f.write(b"".join(b"%62d\r\n" % n for n in range(400)))
        self.addCleanup(os.remove, text)
        received = os.path.join(self.dir, f"received.{self.socket}")
        self.addCleanup(lambda: os.path.exists(received) and os.remove(received))
        self.tmux("pipe-pane", "-O", f"cat > {received}")
        self.keys(f"{self.probe} -cat {text}", "Enter")
        self.wait_for("END")
        self.tmux("pipe-pane")
        end = time.monotonic() + 10
        data = b""
        while b"END" not in data and time.monotonic() < end:  # the pipe's reader may lag
            time.sleep(0.05)
            with open(received, "rb") as f:
                data = f.read()
        self.assertTrue(b"%62d\r\n%62d\r\n" % (200, 201) in data, data[-300:])
        self.assertEqual(data.count(b"\r\r\n"), 0)


if __name__ == "__main__":
    unittest.main()
