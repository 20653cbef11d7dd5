"""ferrix's additions (binary, textlines, longnames, netrc, URLs, the added command words,
the refused login's exit code) against vsftpd with ASCII conversion on, and against the
scripted peer where the exact bytes on the wire or a broken transfer are the point.
These servers speak no TLS: -modern goes with -tls=off (test_ferrix_tls.py has the rest)."""
import os
import random
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from harness import ftp_server
from harness.driver import Program
from harness.ferrix_session import FerrixCase
from harness.ftp_server import FtpServer
from harness.require import require

SKIP = ftp_server.unavailable_reason()
# Every byte value, LF and CR among them, so an ASCII conversion anywhere shows.
BINARY = bytes(range(256)) * 400 + bytes(random.Random(24).randrange(256) for _ in range(50000))
LONG = "n" * 88 + ".v1.tar.gz.x"  # 100 characters, several dots
assert len(LONG) == 100


def read(path):
    with open(path, "rb") as f:
        return f.read()


class DataCuttingRelay:
    """Between ferrix (in passive mode) and an FTP server: the control connection passed
    on as it is, but for the EPSV reply, which names a data port of the relay's own. The
    relay's first data connection ends after `cut` bytes from the server, as a broken
    network would end it; the later ones pass everything."""

    def __init__(self, server_port, cut):
        self.server_port, self.cut = server_port, cut
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.listener.settimeout(20)
        self.port = self.listener.getsockname()[1]
        self.data_connections = 0
        threading.Thread(target=self._control, daemon=True).start()

    @staticmethod
    def _pump(source, sink, limit=None):
        moved = 0
        try:
            while limit is None or moved < limit:
                chunk = source.recv(min(65536, limit - moved) if limit else 65536)
                if not chunk:
                    break
                sink.sendall(chunk)
                moved += len(chunk)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()

    def _data(self, listener, server_port):
        client, _ = listener.accept()
        listener.close()
        server = socket.create_connection(("127.0.0.1", server_port), timeout=20)
        self.data_connections += 1
        limit = self.cut if self.data_connections == 1 else None
        threading.Thread(target=self._pump, args=(client, server), daemon=True).start()
        self._pump(server, client, limit)

    def _control(self):
        client, _ = self.listener.accept()
        self.listener.close()
        server = socket.create_connection(("127.0.0.1", self.server_port), timeout=20)
        threading.Thread(target=self._pump, args=(client, server), daemon=True).start()
        buffered = b""
        while True:
            chunk = server.recv(4096)
            if not chunk:
                break
            buffered += chunk
            while b"\r\n" in buffered:
                line, buffered = buffered.split(b"\r\n", 1)
                m = re.match(rb"229 .*\(\|\|\|(\d+)\|\)", line)
                if m:
                    listener = socket.create_server(("127.0.0.1", 0))
                    listener.settimeout(20)
                    threading.Thread(target=self._data, args=(listener, int(m.group(1))),
                                     daemon=True).start()
                    line = b"229 Entering Extended Passive Mode (|||%d|)" % \
                        listener.getsockname()[1]
                client.sendall(line + b"\r\n")
        client.close()


@require(SKIP)
class ModernAgainstVsftpd(FerrixCase):
    @classmethod
    def setUpClass(cls):
        cls.server = FtpServer(passive=True)
        cls.server.put("big.bin", BINARY)
        cls.server.put("lf.txt", b"one\ntwo\n\nthree\n")
        cls.server.put("alpha.txt", b"alpha\n")
        cls.server.put(LONG, b"long")
        cls.server.put("my file.v1.2.txt", b"spaced")
        cls.server.put("pub/beta.txt", b"beta")

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def login(self, *args):
        return self.anonymous(self.server.host, *args)

    def test_binary_starts_in_image_type_both_ways(self):
        for args, intact in [((), False), (("-binary",), True), (("-modern", "-tls=off"), True),
                             (("-textlines", "-binary"), True)]:
            with self.subTest(args=args):
                s = self.login(*args)
                start = s.mark
                s.do("get big.bin", r"^226 ")
                got = self.local_file("big.bin")
                self.assertEqual(got == BINARY, intact, len(got))
                # The first transfer asks for image type itself.
                self.assertEqual("type i" in s.since(start) or "Binary mode" in s.since(start),
                                 intact)
                if intact:
                    s.do("cd incoming", r"^250 ")
                    s.do("put big.bin up.bin", r"^226 ")
                    self.assertEqual(read(self.server.path("incoming/up.bin")), BINARY)
                    os.remove(self.server.path("incoming/up.bin"))
                self.assertEqual(s.quit(), 0)
                os.remove(self.local_path("big.bin"))

    def test_textlines_gives_local_line_ends_in_ascii_type(self):
        # vsftpd sends the LF text with CR LF ends and turns CR LF back into LF on upload.
        for args, local in [((), b"one\r\ntwo\r\n\r\nthree\r\n"),
                            (("-textlines",), b"one\ntwo\n\nthree\n")]:
            with self.subTest(args=args):
                s = self.login(*args)
                s.do("get lf.txt", r"^226 ")
                self.assertEqual(self.local_file("lf.txt"), local)
                s.do("cd incoming", r"^250 ")
                s.do("put lf.txt back.txt", r"^226 ")
                self.assertEqual(read(self.server.path("incoming/back.txt")),
                                 b"one\ntwo\n\nthree\n")
                os.remove(self.server.path("incoming/back.txt"))
                self.assertEqual(s.quit(), 0)
                os.remove(self.local_path("lf.txt"))

    def test_longnames_keep_names_as_given(self):
        s = self.login("-longnames", "-binary")
        s.do(f"get {LONG}", r"^226 ")
        s.do("get alpha.txt my-local-copy.txt", r"^226 ")
        s.do('get "my file.v1.2.txt" "copy of it.txt"', r"^226 ")
        s.do("get pub/beta.txt", r"^226 ")  # the last part of the remote name
        s.do("prompt", r"^Prompt off$")
        s.do("mget my*", r"^Opening my file\.v1\.2\.txt$")
        s.until(r"^226 ")
        # mput sends the names as the folder holds them, blanks and capitals too.
        self.make_local("Up Load.v2.TXT", b"up")
        s.do("cd incoming", r"^250 ")
        s.do("mput up*", r"^Opening Up Load\.v2\.TXT$")
        s.until(r"^226 ")
        self.assertEqual(read(self.server.path("incoming/Up Load.v2.TXT")), b"up")
        os.remove(self.server.path("incoming/Up Load.v2.TXT"))
        os.remove(self.local_path("Up Load.v2.TXT"))
        self.assertEqual(s.quit(), 0)
        self.assertEqual(self.local_names(), sorted(
            [LONG, "my-local-copy.txt", "copy of it.txt", "beta.txt", "my file.v1.2.txt"]))
        self.assertEqual(self.local_file(LONG), b"long")
        self.assertEqual(self.local_file("my file.v1.2.txt"), b"spaced")
        # Without the setting the same names are 8.3 names.
        s = self.login("-binary")
        s.do("get alpha.txt my-local-copy.txt", r"^Opening my-local\.txt$")
        s.until(r"^226 ")
        self.assertEqual(s.quit(), 0)

    def test_added_words(self):
        s = self.login("-words")
        s.do("size big.bin", rf"^213 {len(BINARY)}$")
        s.do("passive", r"^Passive on$")
        s.do("binary")
        s.do("get alpha.txt", r"^229 Entering Extended Passive Mode")
        s.until(r"^150 Opening BINARY mode")
        s.until(r"^226 ")
        s.do("passive", r"^Passive off$")
        # After the 34 words.
        s.do("help", r" quit\n@         !         binary    bye       passive   reget     size\s*$")
        s.do("bye", r"^221 ")
        self.assertEqual(s.program.wait(10), 0)
        # Without the setting they are no command words.
        s = self.login()
        for word in ("bye", "binary", "passive", "reget x", "size x"):
            s.do(word, r'^unknown command - type "help"')
        self.assertEqual(s.quit(), 0)

    def test_refused_login_ends_with_its_own_code(self):
        for args, code in [((), None), (("-logincode",), 6), (("-modern", "-tls=off"), 6)]:
            with self.subTest(args=args):
                # The server serves anonymous users only: "user" is refused, then "pass".
                s = self.session(self.server.host, "someone", *args)
                s.send("secret\n")
                s.until(r"^530 This FTP server is anonymous only\.\nPassword:\n503 ")
                if code is None:  # the session goes on, as it always has
                    s.send("pwd\n")
                    s.until(r"^ftp>pwd\n530 ")
                    s.send("\x1b")
                    self.assertEqual(s.program.wait(10), 0)
                    continue
                self.assertEqual(s.program.wait(10), code)
                self.assertEqual(s.program.errors.strip(),
                                 f"ferrix: {self.server.host}: login refused: "
                                 "503 Login with USER first.")
                self.assertNotIn("ftp>", s.output)

    def test_urls_without_a_terminal(self):
        url = f"ftp://{self.server.host}"
        cases = [
            (f"{url}/big.bin", 0, "", {"big.bin": BINARY}),
            (f"{url}/pub/beta.txt", 0, "", {"beta.txt": b"beta"}),
            (f"{url}/my%20file.v1.2.txt", 0, "", {"my file.v1.2.txt": b"spaced"}),
            (f"{url}/pub/", 0, "", {}),
            (f"{url}/nosuch.txt", 7,
             f"ferrix: {url}/nosuch.txt: 550 Failed to open file.", {}),  # no file left
            (f"ftp://someone:pw@{self.server.host}/big.bin", 6,
             f"ferrix: {self.server.host}: login refused: 503 Login with USER first.", {}),
            ("ftp://127.0.0.1:99999/x", 64, "ferrix: ftp://127.0.0.1:99999/x: not a usable URL: "
             "no valid port", {}),
        ]
        for text, code, error, files in cases:
            with self.subTest(url=text):
                local = tempfile.mkdtemp(dir=self.local)
                p = Program(["ferrix", text], cwd=local)
                p.close_input()
                self.assertEqual(p.wait(30), code, p.output + p.errors)
                self.assertEqual(p.errors.strip(), error)
                self.assertEqual(sorted(os.listdir(local)), sorted(files))
                for name, content in files.items():
                    self.assertEqual(read(os.path.join(local, name)), content)
                if text.endswith("/pub/"):
                    self.assertRegex(p.output, r"\n-rw-r--r-- .* beta\.txt\n226 ")
                if code == 0:
                    self.assertIn("221 Goodbye", p.output)  # it logs out

    def test_reget_after_the_data_connection_closed_midway(self):
        content = bytes(random.Random(6).randrange(256) for _ in range(400_000))
        self.server.put("cut.bin", content)
        relay = DataCuttingRelay(self.server.port, 123_457)
        s = self.session(f"127.0.0.1:{relay.port}", "-a", "-modern", "-tls=off", "-passive")
        s.until(r"^230 ")
        # The server may have handed all of it to its socket already: its reply is then 226.
        s.do("get cut.bin", r"^(426|226) ")
        self.assertEqual(self.local_file("cut.bin"), content[:123_457])
        s.do("reget cut.bin", r"^350 Restart position accepted \(123457\)\.$")
        s.until(r"^226 ")
        self.assertEqual(self.local_file("cut.bin"), content)
        self.assertEqual(s.quit(), 0)
        self.assertEqual(relay.data_connections, 2)

    def test_reget_resumes_a_broken_get(self):
        slow = FtpServer(max_rate=300_000)
        self.addCleanup(slow.stop)
        content = bytes(random.Random(5).randrange(256) for _ in range(900_000))
        slow.put("big.bin", content)
        s = self.session(slow.host, "-a", "-modern", "-tls=off")
        s.until(r"^230 ")
        s.do("get big.bin")
        path = self.local_path("big.bin")
        end = time.monotonic() + 20
        while (not os.path.exists(path) or os.path.getsize(path) < 100_000) and \
                time.monotonic() < end:
            time.sleep(0.05)
        s.send("\x03")  # broken off: the data connection closes mid-way
        s.do("pwd", r'^ftp>pwd\n257 ')  # the abort is over and the file closed
        kept = os.path.getsize(path)
        self.assertGreater(kept, 0)
        self.assertLess(kept, len(content))
        s.do("reget big.bin", rf"^350 Restart position accepted \({kept}\)\.$")
        s.until(r"^226 ", timeout=30)
        self.assertEqual(self.local_file("big.bin"), content)
        self.assertEqual(s.quit(), 0)


@require(SKIP or (None if shutil.which("useradd") else "useradd is missing"))
class NetrcAgainstVsftpd(FerrixCase):
    """A local user of vsftpd, made for these tests, and a ~/.netrc in a home of the test's."""
    USER = "ferrixnetrc"
    PASSWORD = "Netrc-pass-24"

    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="ferrix-user-")
        os.chmod(cls.home, 0o755)
        subprocess.run(["userdel", cls.USER], capture_output=True)
        subprocess.run(["useradd", "-M", "-d", cls.home, "-s", "/bin/sh", cls.USER], check=True)
        subprocess.run(["chpasswd"], input=f"{cls.USER}:{cls.PASSWORD}\n".encode(), check=True)
        shutil.chown(cls.home, cls.USER)
        cls.server = FtpServer(settings={"local_enable": "YES", "chroot_local_user": "NO"})

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        subprocess.run(["userdel", cls.USER], capture_output=True)
        shutil.rmtree(cls.home, ignore_errors=True)

    def netrc_home(self, text, mode):
        home = tempfile.mkdtemp(dir=self.local)
        path = os.path.join(home, ".netrc")
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
        return {"HOME": home}

    def test_login_from_netrc(self):
        entry = f"machine 127.0.0.1 login {self.USER} password {self.PASSWORD}\n"
        for mode in (0o600, 0o400):
            with self.subTest(mode=oct(mode)):
                s = self.session(self.server.host, "-netrc",
                                 env=self.netrc_home("machine other login x\n" + entry, mode))
                s.until(r"^230 Login successful")
                s.do("pwd", rf'^257 "{self.home}"')
                self.assertNotIn("Username:", s.output)
                self.assertNotIn(self.PASSWORD, s.output)
                self.assertEqual(s.quit(), 0)

    def test_readable_netrc_with_a_password_is_refused(self):
        entry = f"machine 127.0.0.1 login {self.USER} password {self.PASSWORD}\n"
        for mode in (0o640, 0o604, 0o644):
            with self.subTest(mode=oct(mode)):
                s = self.session(self.server.host, "-netrc", env=self.netrc_home(entry, mode))
                s.send("\x1b")  # as without a netrc: the user name is asked for
                s.until(r"^Error: \.netrc file is readable by others\.")
                s.until(r"^Username:$")
                self.assertEqual(s.program.wait(10), 0)
        # Without a password the file may be read by anyone.
        s = self.session(self.server.host, "-netrc",
                         env=self.netrc_home(f"default login {self.USER}\n", 0o644))
        s.send(self.PASSWORD + "\n")
        s.until(r"^331 Please specify the password\.\nPassword:\n230 ")
        self.assertEqual(s.quit(), 0)

    def test_command_line_wins(self):
        env = self.netrc_home(f"default login {self.USER} password {self.PASSWORD}\n", 0o600)
        s = self.session(self.server.host, "-a", "-netrc", env=env)
        s.until(r"^Password: anonymous@")
        s.until(r"^230 ")
        s.do("pwd", r'^257 "/"')
        self.assertEqual(s.quit(), 0)
        # Another user: that user's own password is asked for.
        s = self.session(self.server.host, "anonymous", "-modern", "-tls=off", env=env)
        s.until(r"^Password: anonymous@")
        s.until(r"^230 ")
        self.assertEqual(s.quit(), 0)
        # A URL with no user takes the netrc's login.
        local = tempfile.mkdtemp(dir=self.local)
        with open(os.path.join(self.home, "mine.txt"), "wb") as f:
            f.write(b"mine")
        p = Program(["ferrix", f"ftp://{self.server.host}/mine.txt", "-netrc"], cwd=local,
                    env=env)
        p.close_input()
        self.assertEqual(p.wait(30), 0, p.output + p.errors)
        self.assertEqual(read(os.path.join(local, "mine.txt")), b"mine")


class ModernAgainstThePeer(FerrixCase):
    def test_textlines_on_the_wire(self):
        got = {}

        def script(c):
            c.login()
            c.transfer("retr", b"a\r\nb\rc\r\n\r\n", expect_arg="t.txt")
            got["upload"] = c.receive_upload(expect_arg="up.txt")
            c.expect("type")
            c.reply("200 image")
            got["image"] = c.receive_upload(expect_arg="raw.txt")
            c.serve_quit()

        self.make_local("up.txt", b"x\ny\r\n\n")
        peer, s = self.logged_in(script, "-a", "-textlines")
        s.do("get t.txt", r"^226 ")
        self.assertEqual(self.local_file("t.txt"), b"a\nb\rc\n\n")
        s.do("put up.txt", r"^226 ")
        s.do("bin")
        s.do("put up.txt raw.txt", r"^226 ")
        self.quit_and_finish(peer, s)
        self.assertEqual(got["upload"], b"x\r\ny\r\r\n\r\n")
        self.assertEqual(got["image"], b"x\ny\r\n\n")

    def test_reget_after_the_data_connection_closed_midway(self):
        content = bytes(random.Random(9).randrange(256) for _ in range(200_000))
        half = 70_001
        # With 8.3 names reget resumes the file the get wrote, not a numbered one beside it.
        for args, remote, local in [(("-modern", "-tls=off"), "big.bin", "big.bin"),
                                    (("-words", "-binary"), "long-file-name.bin", "long-fil.bin")]:
            with self.subTest(args=args):
                got = {}

                def script(c):
                    c.login()
                    c.expect("type")
                    c.reply("200 image")
                    port = c.accept_port()
                    c.expect("retr")
                    c.reply("150 sending")
                    c.connect_data(port).sendall(content[:half])
                    c.data.close()  # mid-way
                    c.reply("426 Connection closed; transfer aborted.")
                    port = c.accept_port()
                    got["rest"] = c.expect("rest")
                    c.reply(f"350 Restart position accepted ({got['rest']}).")
                    got["retr"] = c.expect("retr")
                    c.reply("150 sending the rest")
                    c.connect_data(port).sendall(content[int(got["rest"]):])
                    c.data.close()
                    c.reply("226 transfer complete")
                    # A server without restarts: nothing is fetched, the file stays.
                    c.accept_port()
                    c.expect("rest")
                    c.reply("502 REST not implemented.")
                    c.serve_quit()

                peer, s = self.logged_in(script, "-a", *args)
                s.do(f"get {remote}", r"^426 ")
                self.assertEqual(self.local_file(local), content[:half])
                s.do(f"reget {remote}", r"^226 transfer complete$")
                self.assertEqual((got["rest"], got["retr"]), (str(half), remote))
                self.assertEqual(self.local_file(local), content)
                s.do(f"reget {remote}",
                     r"^502 REST not implemented\.\nThe server does not resume transfers$")
                c = self.quit_and_finish(peer, s)
                self.assertEqual(self.local_names(), [local])
                self.assertEqual(self.local_file(local), content)
                self.assertEqual([v for v, _ in c.commands].count("retr"), 2)
                os.remove(self.local_path(local))

    def test_listed_names_that_leave_the_folder_are_refused(self):
        names = ["../evil.txt", "/abs/dir/x.txt", "..\\back.txt", "sub/", "..", "a b.txt",
                 "sub/../../up.txt", "bad\x1b[2Jname", LONG]

        def script(c):
            c.login()
            c.transfer("nlst", "".join(n + "\r\n" for n in names).encode())
            for name in ["../evil.txt", "/abs/dir/x.txt", "..\\back.txt", "a b.txt",
                         "sub/../../up.txt", LONG]:
                c.transfer("retr", name.encode(), expect_arg=name)
            c.serve_quit()

        peer, s = self.logged_in(script, "-a", "-longnames")
        s.do("prompt", r"^Prompt off$")
        s.do("mget", r"^Unable to open sub/$")
        s.until(r"^Unable to open \.\.$")
        s.until(r"^Unable to open bad")
        self.quit_and_finish(peer, s)
        self.assertEqual(self.local_names(), sorted(
            ["evil.txt", "x.txt", "back.txt", "a b.txt", "up.txt", LONG]))
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(self.local), "evil.txt")))
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(self.local), "up.txt")))


if __name__ == "__main__":
    unittest.main()
