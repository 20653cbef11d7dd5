"""The shipped terminal description claims only what the console does: each capability in
it, sent as tput makes it, has on tollan's screen model the effect terminfo(5) gives it. A
capability without a case here is a claim no one has checked, and fails."""
import os
import shutil
import subprocess
import tempfile
import unittest

from harness.driver import SOURCE_DIR, program_path
from harness.require import require

ROWS, COLUMNS = 25, 80
LINE = "abcdefghij"


def cup(row, column):
    """Positions the cursor (1-based) without any capability under test."""
    return f"\x1b[{row};{column}H"


# Rows 1-3 hold LINE and the cursor is at column 5 of row 2.
SETUP = "".join(cup(r, 1) + LINE for r in (1, 2, 3)) + cup(2, 5)
PLAIN = [LINE, LINE, LINE]

# capability (with tput's parameters): (rows 1-3 afterwards, cursor (column, row) afterwards)
STRINGS = {
    ("clear",): (["", "", ""], (1, 1)),
    ("home",): (PLAIN, (1, 1)),
    ("cup", "9", "19"): (PLAIN, (20, 10)),
    ("cuu1",): (PLAIN, (5, 1)),
    ("cud1",): (PLAIN, (5, 3)),
    ("cuf1",): (PLAIN, (6, 2)),
    ("cub1",): (PLAIN, (4, 2)),
    ("cuu", "1"): (PLAIN, (5, 1)),
    ("cud", "20"): (PLAIN, (5, 22)),
    ("cuf", "3"): (PLAIN, (8, 2)),
    ("cub", "3"): (PLAIN, (2, 2)),
    ("ed",): ([LINE, "abcd", ""], (5, 2)),
    ("el",): ([LINE, "abcd", LINE], (5, 2)),
    # Erases up to and including the cursor's cell.
    ("el1",): ([LINE, "     fghij", LINE], (5, 2)),
    ("bel",): (PLAIN, (5, 2)),
}
# The keys' sequences are what tollan sends, not what it shows: the session's key tests
# check them (Backspace sends DEL, the cursor keys ESC [ A ...).
KEYS = {"kbs", "kcuu1", "kcud1", "kcuf1", "kcub1"}


def screen(data):
    out = subprocess.run([program_path("tollan_screen"), f"{ROWS}x{COLUMNS}"], input=data,
                         capture_output=True, check=True).stdout.decode()
    lines = out.split("\n")[:-1]
    _, column, row = lines[-1].split()
    return lines[:-1], (int(column), int(row))


@require(None if shutil.which("tic") and shutil.which("tput") and shutil.which("infocmp")
         else "needs tic, tput and infocmp (ncurses-bin)")
class Description(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="terminfo-")
        subprocess.run(["tic", "-x", "-o", cls.dir, os.path.join(SOURCE_DIR, "telnet", "tollan.terminfo")],
                       check=True, capture_output=True)
        cls.env = dict(os.environ, TERMINFO=cls.dir, TERM="tollan")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    def tput(self, *args):
        return subprocess.run(["tput", *args], env=self.env, capture_output=True,
                              check=True).stdout.decode("latin-1")

    def capabilities(self):
        out = subprocess.run(["infocmp", "-1", "-x", "-A", self.dir, "tollan"], env=self.env,
                             capture_output=True, text=True, check=True).stdout
        names = set()
        for line in out.splitlines():
            if line.startswith("\t"):
                names.add(line.strip().rstrip(",").split("=")[0].split("#")[0])
        return names

    def test_every_capability_is_one_the_console_has(self):
        claimed = self.capabilities()
        checked = {c[0] for c in STRINGS} | KEYS | {"am", "cols", "lines"}
        self.assertEqual(claimed - checked, set(), "capabilities no case checks")
        for cap, (rows, cursor) in STRINGS.items():
            if cap[0] not in claimed:
                continue
            with self.subTest(capability=cap):
                shown, at = screen((SETUP + self.tput(*cap)).encode("latin-1"))
                self.assertEqual((shown[:3], at), (rows, cursor))

    def test_size_and_automatic_margins(self):
        self.assertEqual(self.tput("cols").strip(), str(COLUMNS))
        self.assertEqual(self.tput("lines").strip(), str(ROWS))
        shown, at = screen((cup(ROWS, COLUMNS) + "Z").encode())
        self.assertEqual(shown[ROWS - 2][COLUMNS - 1], "Z")  # the screen scrolled a row
        # am: a full row goes on at the start of the next.
        subprocess.run(["tput", "am"], env=self.env, check=True)
        shown, at = screen((cup(5, 1) + "x" * COLUMNS + "y").encode())
        self.assertEqual((shown[4], shown[5], at), ("x" * COLUMNS, "y", (2, 6)))


if __name__ == "__main__":
    unittest.main()
