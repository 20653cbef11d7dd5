"""A program in a tmux pane (80 x 25 unless told), for tests of the console's
terminal mode: keys in with send-keys, the screen out with capture-pane."""
import os
import shlex
import shutil
import subprocess
import time


def available():
    return shutil.which("tmux") is not None


def _reap(pid, grace=3.0):
    """A program whose pane was closed gets a moment to end on its SIGHUP; one still there
    after that (the sanitizer's exit-time leak check can hang on a lost terminal) is killed,
    so that no test leaves a process spinning behind it."""
    end = time.monotonic() + grace
    while time.monotonic() < end:
        try:
            with open(f"/proc/{pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return
        except OSError:
            return
        time.sleep(0.05)
    try:
        os.kill(pid, 9)
    except OSError:
        pass


class TmuxPane:
    def __init__(self, argv, status_file, columns=80, rows=25, cwd=None):
        """Runs argv in a pane of its own tmux server (in folder cwd if given). When it ends,
        its exit code goes to status_file and the terminal's modes (stty -a) to
        status_file + ".stty"."""
        self.socket = f"tollan-test-{os.getpid()}-{id(self)}"
        status = shlex.quote(status_file)
        command = (f"{shlex.join(argv)}; code=$?; stty -a > {status}.stty; "
                   f"echo $code > {status}; sleep 60")
        self.status_file = status_file
        self._tmux("new-session", "-d", "-x", str(columns), "-y", str(rows),
                   *(["-c", cwd] if cwd else []), "sh", "-c", command)

    def _tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              capture_output=True, text=True, check=True).stdout

    def keys(self, *keys):
        """tmux key names (Enter, Escape, Left, ...) or literal text with literal=True."""
        self._tmux("send-keys", *keys)

    def type(self, text):
        self._tmux("send-keys", "-l", text)

    def paste(self, path):
        """The text of a file as one paste: every key arrives at once, each line end as Enter."""
        self._tmux("load-buffer", path)
        self._tmux("paste-buffer", "-d")

    def screen(self):
        return self._tmux("capture-pane", "-p")

    def resize(self, columns, rows):
        """The pane takes another size; the program hears of it by SIGWINCH."""
        self._tmux("resize-window", "-x", str(columns), "-y", str(rows))

    def size(self):
        columns, rows = self._tmux("display-message", "-p", "#{pane_width} #{pane_height}").split()
        return int(columns), int(rows)

    def pid(self):
        """The process of the program (the pane's shell runs it as its child)."""
        shell = int(self._tmux("display-message", "-p", "#{pane_pid}"))
        with open(f"/proc/{shell}/task/{shell}/children") as f:
            return int(f.read().split()[0])

    def cursor(self):
        out = self._tmux("display-message", "-p", "#{cursor_x} #{cursor_y}")
        x, y = out.split()
        return int(x) + 1, int(y) + 1

    def wait_for(self, text, timeout=15.0):
        return self.wait_until(lambda screen: text in screen, repr(text), timeout)

    def wait_until(self, check, what, timeout=15.0):
        """The first screen for which check(screen) holds."""
        end = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if check(screen):
                return screen
            if time.monotonic() > end:
                raise AssertionError(f"{what} did not appear; the screen:\n{screen}")
            time.sleep(0.05)

    def terminal_modes(self):
        with open(self.status_file + ".stty") as f:
            return f.read().split()

    def exit_code(self, timeout=15.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if os.path.exists(self.status_file):
                with open(self.status_file) as f:
                    text = f.read().strip()
                if text:
                    return int(text)
            time.sleep(0.05)
        raise AssertionError(f"the program did not end; the screen:\n{self.screen()}")

    def close(self):
        try:
            program = self.pid()
        except (subprocess.CalledProcessError, OSError, IndexError, ValueError):
            program = None
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
        if program is not None:
            _reap(program)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
