"""seekwell's window under Xvfb, driven with xdotool against the scripted Archie server."""
import os
import subprocess
import time
import unittest

from harness.driver import program_path
from harness.seekwell_window import (ABORT, EXACT, SEARCH, SHORT, LONG, SUFFIX, TARGET, VIEW_TOP,
                                     ArdpPeer, PaintWatch, Seekwell, XServer, artifact_dir,
                                     missing_tools, skip_unless_built)
from harness.ardp_peer import entry_text, generated_entries, split_text
from harness.require import require

THIS_MONTH = time.localtime()
RECENT = f"{THIS_MONTH.tm_year:04}{THIS_MONTH.tm_mon:02}011200"
RECENT_TEXT = time.strftime("%b", THIS_MONTH) + " 01 12:00"

ENTRIES = [
    "a.b.c /pub/x.tar 1234 -rw-r--r-- 19930512143000Z",
    f"a.b.c /pub/sub/y.tar 99 -rw-r--r-- {RECENT}00Z",
    "ftp.x.org /doc 512 drwxr-xr-x 19900101000000Z",
]
PEER = [a for e in ENTRIES for a in ("--entry", e)]

LONG_LISTING = [
    "",
    "Host a.b.c",
    "",
    "     Location: /pub",
    "            FILE -rw-r--r--       1234   1993 14:30  x.tar",
    "     Location: /pub/sub",
    f"            FILE -rw-r--r--         99 {RECENT_TEXT}  y.tar",
    "",
    "Host ftp.x.org",
    "",
    "       DIRECTORY drwxr-xr-x        512   1990 00:00  doc",
    "",
]
SHORT_LISTING = [
    "19930512143000Z  1234 a.b.c /pub/x.tar",
    f"{RECENT}00Z    99 a.b.c /pub/sub/y.tar",
    "19900101000000Z   512 ftp.x.org /doc",
    "",
]


def rows(lines):
    """The clipboard text of those view rows: CR LF after each."""
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


def request_text(datagram):
    return datagram[datagram[0]:] if datagram and datagram[0] < 20 else datagram


def short_line(entry):
    size = entry["size"].rjust(5)
    return f"{entry['modified']} {size} {entry['host']} {entry['path']}"


@require(" ".join(missing_tools()))
class SeekwellWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        skip_unless_built()
        cls.x = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.x.close()

    def start(self, peer_args, **kw):
        peer = ArdpPeer(peer_args)
        self.addCleanup(peer.stop)
        app = Seekwell(self.x, peer.port, **kw)
        self.addCleanup(app.stop)
        return peer, app

    def bells_after(self, action, expected=1, timeout=3.0):
        before = self.x.bells.count
        action()
        end = time.monotonic() + timeout
        while self.x.bells.count < before + expected and time.monotonic() < end:
            time.sleep(0.02)
        time.sleep(0.2)  # and no more than that
        self.assertEqual(self.x.bells.count - before, expected)

    def test_search_shows_progress_and_lists_long_then_short_form(self):
        # The first request goes unanswered, so "query" stays until the retransmission 5 s
        # later; then several reply datagrams with a pause after each, so that every title
        # stays long enough to be seen.
        peer, app = self.start(PEER + ["--packet-text", "300", "--burst", "1", "--gap-ms", "250",
                                       "--ignore", "1"])
        text = "".join(entry_text(dict(zip(("host", "path", "size", "modes", "modified"), e.split())))
                       for e in ENTRIES)
        datagrams = len(split_text(text.encode("latin-1"), 300))
        self.assertGreater(datagrams, 1)
        self.assertEqual(app.title(), "Archie")
        app.type_into(TARGET, "x.tar")
        app.click(SEARCH)
        app.wait_title("Archie - inactive", timeout=15)
        # The last datagram's title gives way to "inactive" in the same step: it may be
        # overwritten before anyone reads it.
        packets = [f"Archie - {n} timeout 20" for n in range(1, datagrams + 1)]
        self.assertIn(app.spy.titles,
                      [["Archie", "Archie - query"] + packets + ["Archie - inactive"],
                       ["Archie", "Archie - query"] + packets[:-1] + ["Archie - inactive"]])
        # Exact is checked at start; the request is the four lines in one datagram.
        self.assertEqual(len(peer.requests), 2)
        self.assertEqual(request_text(peer.requests[0]),
                         b"VERSION 1\nAUTHENTICATOR UNAUTHENTICATED nobody\n"
                         b"DIRECTORY ASCII ARCHIE/MATCH(100,0,=)/x.tar\nLIST ATTRIBUTES COMPONENTS\n")
        app.x.screenshot("long_listing.png")
        # Long is checked at start.
        self.assertEqual(app.copy_view_text(), rows(LONG_LISTING))
        app.x.screenshot("selection.png")

        app.click(SHORT)
        app.click(EXACT)
        app.click(SEARCH)
        app.wait_title("Archie - inactive")
        self.assertIn(b"ARCHIE/MATCH(100,0,R)/x.tar\n", request_text(peer.requests[-1]))
        self.assertEqual(app.copy_view_text(), rows(SHORT_LISTING))

        # The suffix keeps the hosts that end with it, in any case.
        app.type_into(SUFFIX, "X.ORG")
        app.click(LONG)
        app.click(SEARCH)
        app.wait_title("Archie - inactive")
        self.assertEqual(app.copy_view_text(), rows(LONG_LISTING[7:]))

    def test_busy_window_beeps_retransmits_until_abort_and_refuses_to_close(self):
        peer, app = self.start(PEER + ["--silent"])
        app.type_into(TARGET, "x.tar")
        app.click(SEARCH)
        app.wait_title("Archie - query")
        first = time.monotonic()
        peer.wait_requests(1)
        # While a search runs, Search, closing the window: a beep each, nothing else.
        self.bells_after(lambda: app.click(SEARCH))
        self.bells_after(app.request_close)
        self.assertTrue(app.alive())
        self.assertEqual(len(peer.requests), 1)
        # A silent server gets the request again after 5 seconds, same connection.
        peer.wait_requests(2, timeout=8)
        self.assertAlmostEqual(time.monotonic() - first, 5.0, delta=1.0)
        self.assertEqual(len(set(peer.connection_ids())), 1)
        self.assertEqual(peer.requests[0][9:], peer.requests[1][9:])
        self.assertEqual(app.title(), "Archie - query")

        app.click(ABORT)
        app.wait_title("Archie - aborted")
        self.bells_after(lambda: app.click(ABORT))
        # A new search is a new query.
        app.click(SEARCH)
        peer.wait_requests(3)
        app.wait_title("Archie - query")
        self.assertNotEqual(peer.connection_ids()[2], peer.connection_ids()[0])
        app.click(ABORT)
        app.wait_title("Archie - aborted")
        app.request_close()
        self.assertEqual(app.wait_exit(), 0)

    def test_reply_past_what_one_may_hold_ends_the_search_with_a_beep(self):
        # Before its reply the server states a total of 65535 datagrams on the query's id (0).
        peer, app = self.start(PEER + ["--raw", "0900000001ffff0000" + "78" * 40])
        app.type_into(TARGET, "x.tar")
        self.bells_after(lambda: app.click(SEARCH))
        app.wait_title("Archie - reply too large")
        # The search is over: Abort beeps as when idle, and a new search starts a new query.
        self.bells_after(lambda: app.click(ABORT))
        app.click(SEARCH)
        peer.wait_requests(2)
        self.assertNotEqual(peer.connection_ids()[1], peer.connection_ids()[0])
        app.request_close()
        self.assertEqual(app.wait_exit(), 0)

    def test_view_fills_the_window_below_the_search_bar_at_any_size(self):
        # The server named by the environment variable instead of the option.
        peer = ArdpPeer(PEER)
        self.addCleanup(peer.stop)
        app = Seekwell(self.x, env={"archie": f"127.0.0.1:{peer.port}"})
        self.addCleanup(app.stop)

        def check_view():
            width, height, px = app.pixels()
            middle = width // 2
            self.assertNotEqual(px[VIEW_TOP - 1][middle], (255, 255, 255))  # the search bar
            self.assertEqual(px[VIEW_TOP + 1][middle], (255, 255, 255))      # inside the border
            self.assertEqual(px[height - 24][middle], (255, 255, 255))       # above the scroll bar

        check_view()
        app.resize(700, 460)
        check_view()
        app.resize(12, 12)  # smaller than the search bar
        self.assertTrue(app.alive())
        app.resize(500, 300)
        check_view()
        app.type_into(TARGET, "x.tar")
        app.click(SEARCH)
        app.wait_title("Archie - inactive")
        self.assertEqual(app.copy_view_text(), rows(LONG_LISTING))

    def test_press_and_drag_offsets_hit_the_same_characters_scrolled_or_not(self):
        peer, app = self.start(PEER)
        app.click(SHORT)
        app.click(SEARCH)
        app.wait_title("Archie - inactive")
        first = SHORT_LISTING[0]
        # The font's cell from the first row selected whole: its black background runs from
        # half a character in to the end of the text.
        app.drag_in_view((2, 2), (app.width - 30, 2))
        _, _, px = app.pixels()
        black = [x for x, p in enumerate(px[VIEW_TOP + 2]) if p == (0, 0, 0)]
        left, right = black[0], black[-1] + 1
        cell = (right - left) / len(first)
        column = [y for y in range(VIEW_TOP, app.height) if px[y][left + 1] == (0, 0, 0)]
        row_height = column[-1] - column[0] + 1
        self.assertAlmostEqual(left - 1, cell / 2, delta=1)  # one pixel of border

        def x_of(col, fraction):
            return int(left + (col + fraction) * cell)

        y = VIEW_TOP + 1 + row_height // 2
        cases = [
            # press in the left / right half of a character; the drag takes in the one under it
            (0, (2, 0.25), (5, 0.5), first[2:6]),
            (0, (2, 0.75), (5, 0.5), first[3:6]),
            # backwards, from the right half of 5 to the left quarter of 2: 3 up to 5
            (0, (5, 0.75), (2, 0.25), first[3:6]),
            (3, (2, 0.25), (5, 0.5), first[5:9]),  # scrolled right by three columns
        ]
        for scrolled, press, release, expected in cases:
            if scrolled:
                app.resize(200, app.height)  # narrower than the line, so that it can scroll
            app.key("Home", *["Right"] * scrolled)
            app.move(x_of(*press), y)
            app.x.xdotool("mousedown", "1")
            app.move(x_of(*release), y)
            app.x.xdotool("mouseup", "1")
            app.key("ctrl+Insert")
            self.assertEqual(app.clipboard(), expected.encode() + b"\r\n", (scrolled, press, release))

    def test_every_key_and_a_flood_of_datagrams_leave_the_listing_right(self):
        count = 300
        # Datagrams in bursts of 20 at once: more than that unread at one time can overflow the
        # socket's buffer, and the query then waits for its next retransmission to recover.
        peer, app = self.start(["--generate", str(count), "--packet-text", "300", "--order", "random",
                                "--burst", "20", "--gap-ms", "5"])
        app.click(SHORT)
        app.click(SEARCH)
        # Scroll and select while the datagrams pour in.
        app.focus_view()
        app.key(*["Page_Down", "Down", "End", "ctrl+End"] * 3)
        app.drag_in_view((5, 5), (200, 60))
        app.wait_title("Archie - inactive", timeout=40)
        keys = (["Page_Down"] * 30 + ["Page_Up"] * 30 + ["Up", "Down", "Left", "Right", "Home",
                "End", "ctrl+Home", "ctrl+End", "ctrl+Insert", "Insert", "Delete", "BackSpace",
                "Escape", "space", "F1", "F5", "F10", "F12", "shift+Tab", "Tab"]
                + list("abcdefghijklmnopqrstuvwxyz0123456789") + ["shift+s", "shift+a"])
        app.click(TARGET)
        app.key("Escape")  # closes no window
        app.focus_view()
        app.key(*keys)
        self.assertTrue(app.alive())
        self.assertEqual(app.title(), "Archie - inactive")  # no key started or ended anything
        app.key("ctrl+Home", "Home")  # top row, first column
        expected = [short_line(e) for e in generated_entries(count, 1)] + [""]
        self.assertEqual(app.copy_view_text().decode("latin-1").split("\r\n")[:-1], expected)

    def test_updates_merged_into_frames_leave_the_pixels_of_painting_each_one(self):
        # The window layer paints an update that comes within a frame of the last paint
        # later, with the next frame or wait. Whatever it merged, the window must end with
        # the pixels of painting every update at once (NETSUITE_PAINT_EACH_UPDATE=1), and
        # the last of the damage must be painted without anything else happening.
        cases = [
            # rows appear one by one below each other, and the scroll bar shrinks with each
            ("Short", 30),
            # about 2000 lines through the 1000-line ring: every line repaints the whole view
            ("Long", 400),
        ]
        for form, count in cases:
            with self.subTest(form=form, count=count):
                shots, paints = {}, {}
                for mode, env in (("merged", None), ("each", {"NETSUITE_PAINT_EACH_UPDATE": "1"})):
                    peer, app = self.start(["--generate", str(count), "--packet-text", "1400",
                                            "--burst", "10", "--gap-ms", "2"], env=env)
                    if form == "Short":
                        app.click(SHORT)
                    watch = PaintWatch(self.x, app.window)
                    self.addCleanup(watch.stop)
                    app.click(SEARCH)
                    app.wait_title("Archie - inactive", timeout=40)
                    app.wait_idle()
                    watch.sync()
                    shots[mode] = app.image()
                    paints[mode] = len(watch.paints)
                    app.stop()
                    peer.stop()
                if shots["merged"] != shots["each"]:
                    for mode, shot in shots.items():
                        with open(os.path.join(artifact_dir(), f"frames_{form}_{mode}.ppm"), "wb") as f:
                            f.write(shot)
                self.assertTrue(shots["merged"] == shots["each"], "the final pixels differ (see the artifacts)")
                if form == "Long":
                    # The merging took place: far fewer paints than lines.
                    self.assertLess(paints["merged"] * 10, paints["each"], paints)

    def test_long_and_odd_target_and_suffix_texts(self):
        peer, app = self.start(PEER)
        # 240 characters: the request line is cut in the target and keeps its line feed,
        # so the fourth line stays a line of its own.
        target = ("'q\" x é \\ ü" * 40)[:240]
        app.paste_into(TARGET, target)
        app.paste_into(SUFFIX, "s" * 254)
        app.click(SEARCH)
        app.wait_title("Archie - inactive")
        typed = target.encode("utf-8")
        line = (b"DIRECTORY ASCII ARCHIE/MATCH(100,0,=)/" + typed)[:254] + b"\n"
        self.assertEqual(request_text(peer.requests[0]),
                         b"VERSION 1\nAUTHENTICATOR UNAUTHENTICATED nobody\n" + line
                         + b"LIST ATTRIBUTES COMPONENTS\n")
        # No host ends with that suffix: nothing but empty rows.
        self.assertEqual(app.copy_view_text().strip(), b"")

    def test_without_a_display_says_so_and_fails(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        r = subprocess.run([program_path("seekwell")], env=env, capture_output=True, text=True,
                           timeout=20)
        self.assertNotEqual(r.returncode, 0)
        self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
        self.assertIn("display", r.stderr)


if __name__ == "__main__":
    unittest.main()
