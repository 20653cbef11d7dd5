"""ferrix against a real FTP server (vsftpd) on 127.0.0.1, in active mode."""
import os
import random
import time
import unittest

from harness import ftp_server
from harness.driver import Program
from harness.ferrix_session import FerrixCase
from harness.ftp_server import FtpServer

from harness.require import require

SKIP = ftp_server.unavailable_reason()
BINARY = bytes(range(256)) * 1200 + bytes(random.Random(7).randrange(256) for _ in range(70001))


@require(SKIP)
class FerrixAgainstVsftpd(FerrixCase):
    @classmethod
    def setUpClass(cls):
        cls.server = FtpServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def login(self, *args):
        return self.anonymous(self.server.host, *args)

    def test_login_remote_commands_and_escape(self):
        s = self.session(self.server.host, "-A", "someone")  # -a wins
        s.until(r"^trying 127\.0\.0\.1$")
        s.until(r"^220 ferrix test server ready")
        m = s.until(r"^Password: (\S+)$")
        self.assertRegex(m.group(1), r"^anonymous@(localhost|\[127\.0\.0\.1\])$")
        s.until(r"^230 Login successful")
        s.do("pwd", r'^257 "/"')
        s.do("cd incoming", r"^250 ")
        s.do("cd /nowhere", r"^550 ")
        s.do("md NewDir", r'^257 "/incoming/NewDir" created')
        self.assertTrue(os.path.isdir(self.server.path("incoming/NewDir")))
        s.do("rd NewDir", r"^250 ")
        self.assertFalse(os.path.exists(self.server.path("incoming/NewDir")))
        self.server.put("incoming/old.txt", "x")
        s.do("ren old.txt new.txt", r"^250 Rename successful")
        self.assertTrue(os.path.exists(self.server.path("incoming/new.txt")))
        s.do("ren missing", r"^550 ")  # refused rnfr: no rnto
        s.do("del new.txt", r"^250 Delete operation successful")
        self.assertFalse(os.path.exists(self.server.path("incoming/new.txt")))
        s.do("PWD", r'^257 "/incoming"')  # words in any case
        s.do("di", r'^unknown command - type "help" for a list of commands$')
        s.do("", r'^unknown command - type "help" for a list of commands$')
        s.do("quote syst", r"^215 UNIX")
        s.do("stat", r"^211-FTP server status:")
        s.until(r"^211 End of status")
        s.do("verbose", r"^Verbose off$")
        s.do("pwd")
        s.do("verbose", r"^Verbose on$")
        self.assertNotIn('257 "/incoming"', s.since(s.mark - 40))
        s.do("debug", r"^Debug on$")
        s.do("debug", r"^Debug off$")
        s.send("\x1b")  # Escape at the prompt ends the session with QUIT
        s.until(r"^221 Goodbye")
        self.assertEqual(s.program.wait(10), 0)

    def test_ctrl_c_at_the_prompt_breaks_no_later_reply(self):
        os.makedirs(self.server.path("sub"), exist_ok=True)
        s = self.login()
        s.do("pwd", r'^257 "/" is the current directory\n')
        time.sleep(0.3)
        s.send("\x03")  # nothing is waiting for the server
        time.sleep(0.3)
        start = s.mark
        s.send("cd sub\npwd\ncdup\npwd\n")
        s.until(r'^ftp>pwd\n257 "/" is the current directory\n')
        self.assertEqual(s.since(start).split("\n")[:8], [
            "ftp>cd sub", "250 Directory successfully changed.",
            "ftp>pwd", '257 "/sub" is the current directory',
            "ftp>cdup", "250 Directory successfully changed.",
            "ftp>pwd", '257 "/" is the current directory'])
        self.assertEqual(s.quit(), 0)

    def test_help_lists_every_word_in_columns(self):
        s = self.login()
        s.do("help", r"^@         !$")
        out = s.output.split("ftp>help\n", 1)[1].split("\n")
        self.assertEqual(out[0], "dir       ls        cat       more      get       put       "
                                 "mget      mput")
        self.assertEqual(out[3].rstrip(), "quote     user      verbose   prompt    debug     help"
                                          "      log       quit")
        self.assertEqual(out[4].rstrip(), "@         !")
        self.assertEqual(len(" ".join(out[:5]).split()), 34)

    def test_get_and_put_byte_for_byte(self):
        self.server.put("bin.dat", BINARY)
        self.server.put("lf.txt", b"one\ntwo\n\nthree\n")
        s = self.login()
        s.do("bin")
        s.do("get bin.dat", r"^226 ")
        self.assertIn("Opening bin.dat", s.output)
        self.assertEqual(self.local_file("bin.dat"), BINARY)
        # Image type: stored exactly as sent, both ways.
        s.do("cd incoming", r"^250 ")
        s.do("put bin.dat up.dat", r"^226 ")
        with open(self.server.path("incoming/up.dat"), "rb") as f:
            self.assertEqual(f.read(), BINARY)
        # ASCII type: the server turns line ends into CR LF; the client converts nothing.
        s.do("asc")
        s.do("get /lf.txt lf.txt", r"^226 ")
        self.assertEqual(self.local_file("lf.txt"), b"one\r\ntwo\r\n\r\nthree\r\n")
        s.do("put lf.txt back.txt", r"^226 ")
        with open(self.server.path("incoming/back.txt"), "rb") as f:
            self.assertEqual(f.read(), b"one\ntwo\n\nthree\n")
        # A transfer shorter than a second shows one progress line.
        self.assertRegex(s.output, r"\nBytes =\s+19\s+\d+\.\d{3} K bytes/sec\n226 ")
        self.assertEqual(s.quit(), 0)

    def test_local_names_and_refusals(self):
        self.server.put("archive.tar.gz", b"gz")
        self.server.put("Makefile.in", b"mk")
        self.server.put("README.TXT", b"read")
        self.server.put("empty", b"")
        s = self.login()
        s.do("bin")
        s.do("get archive.tar.gz", r"^226 ")
        s.do("get archive.tar.gz", r"^226 ")
        self.assertEqual(self.local_file("archivet.gz"), b"gz")
        self.assertEqual(self.local_file("archivet.001"), b"gz")
        s.do("get Makefile.in mk", r"^226 ")
        self.assertEqual(self.local_file("mk"), b"mk")
        self.make_local("README.TXT", b"an older, longer text")  # replaced whole
        s.do("get README.TXT", r"^226 ")
        self.assertEqual(self.local_file("README.TXT"), b"read")
        s.do("get empty", r"^226 ")
        self.assertRegex(s.output, r"Bytes =\s+0\s+0\.000 K bytes/sec")
        # Refused by the server: no local file is left, and no progress line.
        start = s.mark
        s.do("get missing.txt", r"^550 Failed to open file")
        self.assertFalse(os.path.exists(self.local_path("missing.txt")))
        self.assertNotIn("Bytes =", s.since(start))
        # Over a file that exists, a refusal leaves it as it was.
        self.make_local("m1.txt", b"kept")
        s.do("get nonexist.bin m1.txt", r"^550 Failed to open file")
        self.assertEqual(self.local_file("m1.txt"), b"kept")
        # Local files that cannot be opened.
        os.mkdir(os.path.join(self.local, "adir"))
        s.do("get empty adir", r"^Unable to open adir$")
        s.do("put nosuch.txt", r"^Unable to open nosuch.txt$")
        s.do("put adir", r"^Unable to open adir$")
        s.do("get", None)
        s.do("pwd", r"^257 ")
        self.assertEqual(s.quit(), 0)

    def test_listings_and_pager(self):
        lines = "".join(f"line {i:02d}\tend\r\n" for i in range(1, 51))
        self.server.put("list/fifty.txt", lines)
        self.server.put("list/Tabs.txt", b"a\tb\tc")
        os.mkdir(self.server.path("list/sub"))
        s = self.login()
        s.do("cd list", r"^250 ")
        s.do("dir", r"^226 ")
        self.assertRegex(s.output, r"-rw-r--r-- .* fifty\.txt\n")
        s.do("ls", r"^226 ")
        self.assertRegex(s.output, r"\nTabs\.txt\nfifty\.txt\nsub\n226 ")
        # Without line ends: shown as it is, then one line end; tabs to 8-column stops.
        s.do("cat Tabs.txt", r"^226 ")
        self.assertIn("\na       b       c\n226 ", s.output)
        s.do("more", r"^More on$")
        start = s.mark
        s.do("cat fifty.txt", r"^More / <esc>$")
        s.send(" ")
        s.until(r"^More / <esc>$")
        s.send("x")
        s.until(r"^226 ")
        shown = s.since(start)
        self.assertEqual(shown.count("More / <esc>"), 2)
        self.assertIn("line 24 end\nMore / <esc>\nline 25 end\n", shown)
        self.assertIn("line 48 end\nMore / <esc>\nline 49 end\nline 50 end\n226 ", shown)
        # Escape at the first pause stops the listing; the session goes on.
        big = "".join(f"row {i:04d}\r\n" for i in range(1, 3001))
        self.server.put("list/big.txt", big)
        start = s.mark
        s.do("cat big.txt", r"^More / <esc>$")
        s.send("\x1b")
        s.show_unasked(r"^(225|226 ABOR)")  # the reply to the abort
        s.do("pwd", r'^257 "/list"')
        shown = s.since(start)
        self.assertNotIn("row 3000", shown)
        self.assertEqual(s.quit(), 0)

    def test_escape_at_the_pager_leaves_no_reply_unread(self):
        for i in range(60):
            self.server.put(f"page/file{i:02d}.txt", "x")
        self.server.put("page/big.bin", BINARY)
        s = self.login()
        s.do("cd page", r"^250 ")
        s.do("more", r"^More on$")
        s.do("dir", r"^More / <esc>$")
        start = s.mark
        s.send("\x1bbin\nget big.bin\n")  # typed ahead: the prompt comes back at once
        s.until(r"^226 Transfer complete")
        shown = s.since(start).split("\n")
        at = shown.index("ftp>bin")
        self.assertRegex(shown[at - 1], r"^(225|226) ")  # the abort's reply, before the prompt
        self.assertEqual(shown[at + 1:at + 3], ["ftp>get big.bin", "200 Switching to Binary mode."])
        self.assertEqual(self.local_file("big.bin"), BINARY)
        self.assertEqual(s.quit(), 0)

    def test_mget_and_mput(self):
        for name in ("m1.txt", "m2.txt", "m3.txt"):
            self.server.put(f"multi/{name}", name * 3)
        s = self.login()
        s.do("cd multi", r"^250 ")
        s.do("mget m*.txt", r"^226 Directory send OK")
        s.send("y")
        s.until(r"^Receive m1\.txt \(Y/N/C/Q\) \? Y$")
        s.until(r"^226 Transfer complete")
        s.send("n")
        s.until(r"^Receive m2\.txt \(Y/N/C/Q\) \? N$")
        s.send("Y")
        s.until(r"^Receive m3\.txt \(Y/N/C/Q\) \? Y$")
        s.until(r"^226 Transfer complete")
        s.do("pwd", r"^257 ")
        self.assertEqual(sorted(os.listdir(self.local)), ["m1.txt", "m3.txt"])
        self.assertEqual(self.local_file("m3.txt"), b"m3.txt" * 3)
        # Q at the first question: nothing, and no "List aborted".
        os.unlink(os.path.join(self.local, "m1.txt"))
        start = s.mark
        s.do("mget m*.txt", r"^226 Directory send OK")
        s.send("q")
        s.until(r"^Receive m1\.txt \(Y/N/C/Q\) \? Q$")
        s.do("pwd", r"^257 ")
        self.assertNotIn("List aborted", s.since(start))
        self.assertFalse(os.path.exists(os.path.join(self.local, "m1.txt")))
        # With prompt off every file comes without a question.
        s.do("prompt", r"^Prompt off$")
        start = s.mark
        s.do("mget *", r"^Opening m3\.txt")
        s.until(r"^226 Transfer complete")
        s.do("pwd", r"^257 ")
        self.assertNotIn("(Y/N/C/Q)", s.since(start))
        self.assertEqual(sorted(os.listdir(self.local)), ["m1.txt", "m2.txt", "m3.txt"])
        # mput: ordinary files only, under their small-letter names.
        sub = os.path.join(self.local, "up")
        os.mkdir(sub)
        for name in ("A.TXT", "b.txt", "c.dat", ".hidden.txt"):
            with open(os.path.join(sub, name), "w") as f:
                f.write(name)
        os.mkdir(os.path.join(sub, "d.txt"))
        s.do("prompt", r"^Prompt on$")
        s.do("cd /incoming", r"^250 ")
        s.do("md up", r"^257 ")
        s.do("cd up", r"^250 ")
        s.do("lcd up", r"^Local directory is .*/up$")
        s.do("mput *.txt", r"^b\.txt$")
        s.send("c")
        s.until(r"^Send a\.txt \(Y/N/C/Q\) \? C$")
        s.until(r"^Opening .*/b\.txt$")
        s.until(r"^226 ")
        s.do("pwd", r"^257 ")
        self.assertEqual(sorted(os.listdir(self.server.path("incoming/up"))), ["a.txt", "b.txt"])
        with open(self.server.path("incoming/up/a.txt")) as f:
            self.assertEqual(f.read(), "A.TXT")
        s.do("mput", None)  # no argument: no files
        s.do("pwd", r"^257 ")
        self.assertEqual(s.quit(), 0)

    def test_local_commands_and_log(self):
        os.mkdir(os.path.join(self.local, "sub"))
        s = self.login()
        s.do("lcd", rf"^Local directory is {self.local}$")
        s.do("lcd missing", r"^Unable to change to missing$")
        s.until(rf"^Local directory is {self.local}$")
        s.do("lcd sub", rf"^Local directory is {self.local}/sub$")
        s.do("lmd NewDir", None)
        s.do("lmd newdir", r"^Unable to create directory newdir$")
        self.make_local("sub/Read.Me", b"")
        self.make_local("sub/other.txt", b"")
        s.do("ldir", r"^\[\.\]\s+\[\.\.\]\s+\[newdir\]\s+other\.txt\s+read\.me$")
        self.assertIn("[.]             [..]            [newdir]        other.txt", s.output)
        s.do("ldir *.txt", r"^other\.txt$")
        s.do("log", r"^Logging off$")
        s.do("log mylog.txt", r"^Logging to MYLOG\.TXT$")
        s.do("log", r"^Logging to MYLOG\.TXT$")
        s.do("pwd", r"^257 ")
        s.do("lcd nowhere", r"^Unable to change to nowhere$")
        self.server.put("one.txt", b"1")
        s.do("get one.txt", r"^226 ")
        s.do("dir one.txt", r"^226 ")
        # A second login: the password is asked for whatever the reply, and not echoed.
        s.do("user ftp", r"^530 Can't change from guest user")
        s.send("secret\n")
        s.until(r"^Password:$")
        s.until(r"^\d{3} ")
        s.do("LOG Off", r"^Logging off$")
        s.do("pwd", r"^257 ")
        with open(os.path.join(self.local, "sub", "MYLOG.TXT"), "rb") as f:
            log = f.read().decode()
        self.assertTrue(log.startswith("ftp>log\nftp>pwd\n257 \"/\" is the current directory\n"),
                        log)
        self.assertIn("ftp>lcd nowhere\nUnable to change to nowhere\n", log)
        self.assertIn("ftp>get one.txt\nOpening one.txt\n200 PORT command successful", log)
        self.assertRegex(log, r"-rw-r--r-- .* one\.txt\r\n226 Directory send OK\.\n")
        self.assertIn("ftp>user ftp\n530 Can't change from guest user.\n", log)
        for absent in ("secret", "Listen on port", "Bytes =", "Local directory is", "Logging",
                       "port 127,", "retr ", "pass ", "user ftp\nuser"):
            self.assertNotIn(absent, log)
        self.assertNotIn("secret", s.output)
        self.assertTrue(log.endswith("ftp>LOG Off\n"), log)
        self.assertEqual(s.quit(), 0)

    def test_command_files(self):
        self.make_local("first.txt", b"pwd\r\ncd incoming\n@ second.txt\npwd\n")
        self.make_local("second.txt", b"cd /\nPwd")  # no line end on the last line
        s = self.login()
        s.do("@ first.txt", r'^ftp>@ second\.txt$')
        s.until(r"^ftp>cd /\n250 ")
        s.until(r'^ftp>Pwd\n257 "/"')
        s.do("pwd", r'^257 "/"')  # back at the keyboard
        self.assertNotIn('257 "/incoming"\nftp>pwd', s.output)
        s.do("@ missing.txt", None)
        s.do("pwd", r"^257 ")
        self.assertEqual(s.quit(), 0)

    def test_username_question_and_end_of_input(self):
        s = self.session(self.server.host)
        s.until(r"^220 ")
        s.send("Anonymous\n")
        s.until(r"^Username: Anonymous$")
        s.until(r"^Password: anonymous@")
        s.until(r"^230 ")
        s.do("user anonymous", r"^230 ")
        s.program.close_input()  # the end of input acts as Escape
        s.until(r"^221 Goodbye")
        self.assertEqual(s.program.wait(10), 0)

    def test_host_with_port_and_missing_host(self):
        s = self.session("-a", self.server.host, "-D", "-bios")
        s.until(r"^ferrix - interactive FTP client\nDebug on\ntrying 127\.0\.0\.1\n")
        s.until(r"^230 ")
        s.quit()
        with Program(["ferrix"], cwd=self.local) as p:
            p.send("\n")
            p.expect(r"^Please provide Host name$")
            self.assertEqual(p.wait(10), 1)


@require(SKIP)
class FerrixAbortsSlowTransfers(FerrixCase):
    RATE = 200_000
    SERVER = {}  # further FtpServer arguments
    ARGS = ()    # further ferrix arguments

    @classmethod
    def setUpClass(cls):
        cls.server = FtpServer(max_rate=cls.RATE, **cls.SERVER)
        cls.size = 20 * cls.RATE
        cls.server.put("slow.bin", os.urandom(cls.size))

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_ctrl_c_stops_a_get_at_once(self):
        s = self.session(self.server.host, "-a", *self.ARGS)
        s.until(r"^230 ")
        s.do("bin")
        s.do("get slow.bin", r"^150 Opening BINARY")
        time.sleep(1.5)
        sent = time.monotonic()
        s.send("\x03")
        s.until(r"^Bytes =\s+\d+")
        self.assertLess(time.monotonic() - sent, 3.0)
        s.until(r"^500 user break$")
        s.until(r"^426 ")
        s.show_unasked(r"^226 ABOR successful")  # the abort's second reply
        s.do("pwd", r'^257 "/"')
        got = os.path.getsize(os.path.join(self.local, "slow.bin"))
        self.assertLess(got, self.size // 2)
        self.assertGreater(got, 0)
        self.assertIn("500 user break", s.output)
        self.assertEqual(s.quit(), 0)


if __name__ == "__main__":
    unittest.main()
