"""Drive seekwell's window under Xvfb the way a user would.

    with XServer() as x:
        peer = ArdpPeer(["--entry", "a.b.c /pub/x.tar 1234 -rw-r--r-- 19930512143000Z"])
        app = Seekwell(x, peer.port)
        app.type_into(TARGET, "x.tar")
        app.click(SEARCH)
        app.wait_title("Archie - inactive")
        app.select_all_in_view(); app.key("ctrl+Insert"); app.clipboard()

Controls are found from the dialog's layout in dialog units and the window's
size, which is the dialog's size converted with the same base units. The
window is found by its class ("Seekwell"), not by its title (the status line).
"""
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

from harness.driver import BUILD_DIR, SOURCE_DIR, program_path
from harness import procstate

# Control ids and places (x, y, width, height in dialog units) of the ARCHIE dialog.
DIALOG_SIZE = (292, 151)
TARGET, SUFFIX, SHORT, LONG, EXACT, SEARCH, ABORT = 101, 102, 103, 104, 105, 1, 106
CONTROLS = {
    TARGET: (24, 3, 112, 12), SUFFIX: (24, 15, 112, 12), SHORT: (144, 3, 32, 12),
    LONG: (176, 3, 32, 12), EXACT: (144, 18, 32, 12), SEARCH: (184, 15, 40, 14),
    ABORT: (232, 15, 40, 14),
}
VIEW_TOP = 60  # the result view starts here, below the search bar

TOOLS = ("Xvfb", "xdotool", "xclip", "xprop", "import")
MARK = "NETSUITE_PROBE_MARK"  # the property PaintWatch.sync sets


def skip_unless_built():
    """Window tests need seekwell and the X probe from the build tree."""
    import unittest
    try:
        program_path("seekwell")
    except FileNotFoundError as e:
        raise unittest.SkipTest(str(e))
    if not os.path.exists(os.path.join(BUILD_DIR, "bin", "x11_probe")):
        raise unittest.SkipTest("x11_probe is not built")


def missing_tools():
    return [t for t in TOOLS if shutil.which(t) is None]


def cpu_seconds(pid):
    """User + system time of a process so far."""
    return procstate.cpu_seconds(pid)


def close_pipes(proc, *readers):
    """After a process has ended: its reading threads finished, then its pipes closed."""
    for reader in readers:
        reader.join(5)
    for stream in (proc.stdin, proc.stdout, proc.stderr):
        if stream is not None:
            stream.close()


def artifact_dir():
    path = os.path.join(BUILD_DIR, "artifacts", "seekwell")
    os.makedirs(path, exist_ok=True)
    return path


class XServer:
    """An Xvfb server on a display number of its own."""

    def __init__(self, size="1024x768x24"):
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", size, "-nolisten", "tcp",
             "-dpi", "96"], pass_fds=(write,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as f:
            while not number.endswith(b"\n"):
                chunk = f.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.bells = BellWatch(self)

    def run(self, *cmd, check=True, input=None):
        r = subprocess.run(list(cmd), env=self.env, capture_output=True, input=input, timeout=30)
        if check and r.returncode != 0:
            raise RuntimeError(f"{' '.join(cmd)}: {r.stderr.decode(errors='replace').strip()}")
        return r.stdout

    def xdotool(self, *args):
        return self.run("xdotool", *args).decode().strip()

    def screenshot(self, name):
        path = os.path.join(artifact_dir(), name)
        self.run("import", "-window", "root", path)
        return path

    def close(self):
        self.bells.stop()
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            self.proc.wait(10)
        close_pipes(self.proc)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class BellWatch:
    """Counts the bells rung on the display."""

    def __init__(self, x):
        self.count = 0
        probe = os.path.join(BUILD_DIR, "bin", "x11_probe")
        self.proc = subprocess.Popen([probe, "bells"], env=x.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        ready = self.proc.stdout.readline()
        if ready.strip() != b"READY":
            raise RuntimeError("x11_probe bells did not start")
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.proc.stdout:
            if line.strip() == b"BELL":
                self.count += 1

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        close_pipes(self.proc, self._reader)


class ArdpPeer:
    """The scripted Archie server (tests/harness/ardp_peer.py) on 127.0.0.1."""

    def __init__(self, args):
        script = os.path.join(SOURCE_DIR, "tests", "harness", "ardp_peer.py")
        self.proc = subprocess.Popen([sys.executable, script, "--lifetime", "120"] + list(args),
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        first = self.proc.stdout.readline().split()
        if len(first) != 2 or first[0] != "PORT":
            raise RuntimeError(f"ardp_peer.py said {first!r}")
        self.port = int(first[1])
        self.requests = []  # the request datagrams, as bytes
        self.answers = 0
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.proc.stdout:
            words = line.split()
            if words and words[0] == "REQUEST":
                self.requests.append(bytes.fromhex(words[1] if len(words) > 1 else ""))
            elif words and words[0] == "ANSWERED":
                self.answers += 1

    def connection_ids(self):
        return [int.from_bytes(r[1:3], "big") for r in self.requests if len(r) >= 9]

    def wait_requests(self, n, timeout=10.0):
        end = time.monotonic() + timeout
        while len(self.requests) < n:
            if time.monotonic() > end:
                raise AssertionError(f"{len(self.requests)} requests, expected {n}")
            time.sleep(0.02)
        return self.requests

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)
        close_pipes(self.proc, self._reader)


class TitleSpy:
    """Every title the window shows, in order, from its WM_NAME property changes, with the
    monotonic time each was seen at (times)."""

    def __init__(self, x, window):
        self.titles = []
        self.times = []
        self.proc = subprocess.Popen(["xprop", "-spy", "-id", window, "WM_NAME"], env=x.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.proc.stdout:
            if "=" in line:
                value = line.split("=", 1)[1].strip()
                if value.startswith('"') and value.endswith('"'):
                    value = value[1:-1]
                if not self.titles or self.titles[-1] != value:
                    self.titles.append(value)
                    self.times.append(time.monotonic())

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        close_pipes(self.proc, self._reader)


class PaintWatch:
    """When the X server draws into a window (paints: the time of each drawing request) and
    when its title changes (titles: (time, title) for every change, even to the same text; a
    title replaced at once may show as its successor). Times are the server's, in seconds
    from an origin of its own: compare them with each other only."""

    def __init__(self, x, window):
        self.paints = []
        self.titles = []
        self.marks = 0
        self.x, self.window = x, window
        probe = os.path.join(BUILD_DIR, "bin", "x11_probe")
        self.proc = subprocess.Popen([probe, "paints", window], env=x.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        if self.proc.stdout.readline().strip() != "READY":
            raise RuntimeError("x11_probe paints did not start")
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.proc.stdout:
            words = line.rstrip("\n").split(" ", 2)
            if words[0] == "PAINT":
                self.paints.append(int(words[1]) / 1000)
            elif words[0] == "MARK":
                self.marks += 1
            elif words[0] == "TITLE":
                self.titles.append((int(words[1]) / 1000, words[2] if len(words) > 2 else ""))

    def sync(self, timeout=30.0):
        """Until everything the server did so far has been reported."""
        marks = self.marks
        self.x.run("xprop", "-id", self.window, "-f", MARK, "8s", "-set", MARK, str(marks))
        end = time.monotonic() + timeout
        while self.marks == marks:
            if time.monotonic() > end:
                raise AssertionError("x11_probe paints did not see its mark")
            time.sleep(0.01)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        close_pipes(self.proc, self._reader)


class Seekwell:
    """A running seekwell with its window mapped."""

    def __init__(self, x, port=None, args=(), env=None, address="127.0.0.1"):
        """address: the server's, an IPv6 one in brackets ([::1])."""
        self.x = x
        argv = [program_path("seekwell")] + ([f"-archie={address}:{port}"] if port else []) + list(args)
        full_env = dict(x.env)
        full_env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
        full_env.setdefault("LSAN_OPTIONS", "suppressions=" + os.path.join(
            SOURCE_DIR, "tests", "harness", "seekwell_lsan.supp"))
        if env:
            full_env.update(env)
        self.started = time.monotonic()
        self.proc = subprocess.Popen(argv, env=full_env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, start_new_session=True)
        self.window = self._find_window()
        self.mapped = time.monotonic()
        self.spy = TitleSpy(x, self.window)
        self.refresh_geometry()
        # The dialog's own size gives the base units, whatever the window is resized to later.
        self.dialog_width, self.dialog_height = self.width, self.height

    def _find_window(self, timeout=20.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.proc.poll() is not None:
                raise AssertionError(f"seekwell ended with {self.proc.returncode}: "
                                     f"{self.proc.stderr.read().decode(errors='replace')}")
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "Seekwell"],
                               env=self.x.env, capture_output=True, text=True)
            ids = r.stdout.split()
            if ids:
                return ids[0]
            time.sleep(0.02)
        raise AssertionError("the seekwell window did not appear")

    def refresh_geometry(self):
        out = self.x.xdotool("getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        self.left, self.top = int(values["X"]), int(values["Y"])
        self.width, self.height = int(values["WIDTH"]), int(values["HEIGHT"])
        return self.width, self.height

    # Dialog units -> window pixels, with the base units the window was made with.
    def base_units(self):
        return self.dialog_width * 4 / DIALOG_SIZE[0], self.dialog_height * 8 / DIALOG_SIZE[1]

    def control_center(self, control):
        bx, by = self.base_units()
        x, y, w, h = CONTROLS[control]
        return int((x + w / 2) * bx / 4), int((y + h / 2) * by / 8)

    # Input ----------------------------------------------------------------
    def move(self, x, y):
        self.x.xdotool("mousemove", "--window", self.window, str(x), str(y))

    def click(self, control):
        x, y = self.control_center(control)
        self.move(x, y)
        self.x.xdotool("click", "1")

    def type_into(self, control, text):
        self.click(control)
        self.key("ctrl+a", "BackSpace")
        if text:
            self.x.xdotool("type", "--delay", "2", text)

    def paste_into(self, control, text):
        """Replace the control's text by pasting it from the clipboard (any characters)."""
        # xclip stays behind to serve the text: it must not hold our pipes.
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode("utf-8"),
                       env=self.x.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=30, check=True)
        self.click(control)
        self.key("ctrl+a", "BackSpace", "ctrl+v")

    def key(self, *keys):
        # Without a window manager the keyboard follows the pointer unless focused explicitly.
        self.x.xdotool("windowfocus", "--sync", self.window)
        self.x.xdotool("key", "--delay", "5", *keys)

    def focus_view(self):
        self.move(self.width // 2, VIEW_TOP + 10)
        self.x.xdotool("click", "3")

    def drag_in_view(self, start, end, button=1, pause=0.0):
        """Press at start, move to end (view coordinates, may lie outside), release."""
        self.move(start[0], VIEW_TOP + start[1])
        self.x.xdotool("mousedown", str(button))
        self.move((start[0] + end[0]) // 2, VIEW_TOP + (start[1] + end[1]) // 2)
        self.move(end[0], VIEW_TOP + end[1])
        if pause:
            time.sleep(pause)
        self.x.xdotool("mouseup", str(button))
        time.sleep(0.1)

    def select_all_in_view(self):
        """A drag from the first character shown to far below the window, held there while
        the view scrolls to its end: every row from there on, the last one included."""
        self.drag_in_view((2, 2), (self.width - 4, self.height - VIEW_TOP + 400), pause=0.6)

    def request_close(self):
        self.x.run(os.path.join(BUILD_DIR, "bin", "x11_probe"), "close", self.window)

    def resize(self, width, height):
        self.x.xdotool("windowsize", self.window, str(width), str(height))
        time.sleep(0.2)
        self.refresh_geometry()

    # Output ---------------------------------------------------------------
    def title(self):
        return self.x.xdotool("getwindowname", self.window)

    def wait_title(self, title, timeout=10.0):
        end = time.monotonic() + timeout
        while True:
            current = self.title()
            # The spy reads the same change from its own pipe, a moment later under load:
            # a test that reads spy.titles next must find the title there too.
            if current == title and self.spy.titles[-1:] == [title]:
                return
            if time.monotonic() > end:
                raise AssertionError(f"title {current!r}, expected {title!r}; "
                                     f"titles so far {self.spy.titles}")
            time.sleep(0.02)

    def clipboard(self):
        time.sleep(0.1)
        return self.x.run("xclip", "-selection", "clipboard", "-o")

    def copy_view_text(self):
        """Everything in the view, as Ctrl+Insert copies it."""
        self.select_all_in_view()
        self.key("ctrl+Insert")
        return self.clipboard()

    def image(self):
        """The window's pixels as a binary PPM."""
        return self.x.run("import", "-window", self.window, "-depth", "8", "ppm:-")

    def pixels(self):
        """The window's pixels: (width, height, rows of (r, g, b))."""
        parts = self.image().split(b"\n", 3)
        width, height = map(int, parts[1].split())
        raw = parts[3]
        rows = [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
                for y in range(height)]
        return width, height, rows

    def wait_idle(self, quiet=0.2, timeout=30.0):
        """Until the program has slept in its wait for `quiet` seconds without using the CPU:
        all it drew has gone to the X server."""
        end = time.monotonic() + timeout
        since, cpu = None, None
        while time.monotonic() < end:
            waiting = procstate.in_wait(self.proc.pid)
            now, used = time.monotonic(), self.cpu_seconds()
            if not waiting or used != cpu:
                since, cpu = now, used
            elif now - since >= quiet:
                return
            time.sleep(0.02)
        raise AssertionError("seekwell did not settle")

    def alive(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=10.0):
        return self.proc.wait(timeout)

    def cpu_seconds(self):
        return cpu_seconds(self.proc.pid)

    def stop(self):
        self.spy.stop()
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        close_pipes(self.proc)
