"""ferrix over TLS (-tls, ftps://) against vsftpd that requires it for its local users
(protected logins and data, each data connection in the control connection's session),
and against pyftpdlib's TLS handler and proftpd's mod_tls: a local user's session in
active and passive mode, byte for byte; the abort; and the refusals, which never let the
password out. A relay in front of the server keeps what ferrix sent, to show that no
password crossed in the clear."""
import os
import re
import shutil
import socket
import ssl
import subprocess
import tempfile
import time
import unittest

from harness import ftp_server, netns
from harness.certificates import Certificates
from harness.driver import Program
from harness.ftp_peer import LIMIT, FtpPeer
from harness.ferrix_session import FerrixCase
from harness.ftp_server import FtpServer, tls_settings
from harness.more_ftp_servers import DEBIAN_PYTHON, ProftpdServer, PyftpdlibServer
from harness.require import require
from harness.tcp_recorder import RecordingProxy

USER = "ferrixtls"
PASSWORD = "Tls-secret-28"
SKIP = ftp_server.unavailable_reason() or (None if shutil.which("useradd") else "useradd is missing")
MIB = os.urandom(1 << 20)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class LocalUser:
    """A local user made for these tests, with a home of its own."""

    @classmethod
    def make_user(cls):
        cls.home = tempfile.mkdtemp(prefix="ferrix-tls-user-")
        os.chmod(cls.home, 0o755)
        subprocess.run(["userdel", USER], capture_output=True)
        subprocess.run(["useradd", "-M", "-d", cls.home, "-s", "/bin/sh", USER], check=True)
        subprocess.run(["chpasswd"], input=f"{USER}:{PASSWORD}\n".encode(), check=True)
        shutil.chown(cls.home, USER)

    @classmethod
    def remove_user(cls):
        subprocess.run(["userdel", USER], capture_output=True)
        shutil.rmtree(cls.home, ignore_errors=True)

    def put_home(self, name, data):
        path = os.path.join(self.home, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        shutil.chown(path, USER)
        return path


def vsftpd(issued, implicit=False, rate=0, tls=True, ipv6=False):
    settings = {"local_enable": "YES", "chroot_local_user": "NO", "local_umask": "022"}
    if rate:
        settings["local_max_rate"] = str(rate)
    if tls:
        settings.update(tls_settings(issued, implicit))
    return FtpServer(passive=True, settings=settings, ipv6=ipv6)


class TlsSessions:
    """A whole session of a local user over TLS: login, dir, put and get of 1 MiB and of
    an empty file, mput and mget, quit; in active and passive mode."""

    def login(self, host, *args, env=None):
        s = self.session(host, USER, "-tls", *args, env=env)
        s.send(PASSWORD + "\n")  # for the question that follows the 331
        s.until(r"^331 .*\nPassword:\n230 ")
        return s

    def whole_session(self, host, *args, env=None):
        up = os.path.join(self.local, "up")
        os.mkdir(up)
        with open(os.path.join(up, "big.bin"), "wb") as f:
            f.write(MIB)
        open(os.path.join(up, "empty.bin"), "wb").close()
        down = os.path.join(self.local, "down")
        os.mkdir(down)
        s = self.login(host, *args, "-longnames", env=env)
        s.do("bin")
        s.do("prompt", r"^Prompt off$")
        s.do("lcd up")
        for name in ("big.bin", "empty.bin"):
            s.do(f"put {name} sent-{name}", r"^226 ")
        s.do("mput *.bin")
        s.do("pwd", r"^ftp>pwd\n257 ")  # once the mput has ended
        s.do("lcd ..")
        for name in ("big.bin", "empty.bin"):
            s.do(f"get sent-{name} back-{name}", r"^226 ")
        s.do("lcd down")
        s.do("mget")
        s.do("pwd", r"^ftp>pwd\n257 ")
        s.do("dir", r"^226 ")
        self.assertRegex(s.output, r"sent-big\.bin")
        self.assertEqual(s.quit(), 0, s.program.errors)
        self.assertEqual(read(self.local_path("back-big.bin")), MIB)
        self.assertEqual(read(self.local_path("back-empty.bin")), b"")
        for name in ("big.bin", "empty.bin", "sent-big.bin", "sent-empty.bin"):
            self.assertEqual(read(os.path.join(down, name)), b"" if "empty" in name else MIB, name)
        return s


@require(SKIP)
class TlsAgainstVsftpd(TlsSessions, LocalUser, FerrixCase):
    @classmethod
    def setUpClass(cls):
        cls.make_user()
        cls.pki = Certificates()
        cls.good = cls.pki.issue("good", ["127.0.0.1"])
        cls.server = vsftpd(cls.good)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.remove_user()
        cls.pki.remove()

    def test_a_session_trusted_by_the_store_and_by_a_pin_in_both_modes(self):
        for trust in ("store", "pin"):
            for mode in ((), ("-passive",)):
                with self.subTest(trust=trust, mode=mode):
                    for name in os.listdir(self.home):
                        if name.startswith(("sent-", "big", "empty")):
                            os.remove(os.path.join(self.home, name))
                    self.setUp()
                    relay = RecordingProxy(self.server.port)
                    self.addCleanup(relay.close)
                    env = {"SSL_CERT_FILE": self.pki.ca_file} if trust == "store" else None
                    args = mode + ((f"-tls-fingerprint={self.good.fingerprint}",)
                                   if trust == "pin" else ())
                    s = self.whole_session(f"127.0.0.1:{relay.port}", *args, env=env)
                    self.assertEqual(read(os.path.join(self.home, "sent-big.bin")), MIB)
                    self.assertEqual(read(os.path.join(self.home, "big.bin")), MIB)
                    self.assertEqual(os.path.getsize(os.path.join(self.home, "empty.bin")), 0)
                    sent = relay.sent()
                    self.assertTrue(sent.startswith(b"AUTH TLS\r\n"), sent[:40])
                    self.assertNotIn(PASSWORD.encode(), sent)
                    self.assertNotIn(b"PASS", sent)
                    self.assertIn("200 PROT now Private.", s.output)

    def test_ctrl_c_in_a_get_over_tls(self):
        slow = vsftpd(self.good, rate=200_000)
        self.addCleanup(slow.stop)
        # 40 s of data at the server's rate: the abort must not wait for its end.
        self.put_home("slow.bin", os.urandom(8_000_000))
        for mode in ((), ("-passive",)):
            with self.subTest(mode=mode):
                s = self.login(slow.host, *mode, env={"SSL_CERT_FILE": self.pki.ca_file})
                s.do("bin")
                s.do("get slow.bin", r"^150 ")
                time.sleep(1.0)
                s.send("\x03")
                s.until(r"^500 user break$")
                s.until(r"^(426|225|226) ", timeout=15)
                # The replies of the abort are read: the next command shows its own.
                s.do("pwd", rf'^ftp>pwd\n257 "{re.escape(self.home)}"')
                s.do("dir", r"^226 ")
                self.assertLess(os.path.getsize(self.local_path("slow.bin")), 8_000_000)
                self.assertEqual(s.quit(), 0)

    def test_an_ftps_url_with_implicit_tls(self):
        implicit = vsftpd(self.good, implicit=True)
        self.addCleanup(implicit.stop)
        self.put_home("url.bin", MIB)
        for env, args in [({"SSL_CERT_FILE": self.pki.ca_file}, ()),
                          (None, (f"-tls-fingerprint={self.good.fingerprint}",))]:
            with self.subTest(pinned=bool(args)):
                local = tempfile.mkdtemp(dir=self.local)
                p = Program(["ferrix", f"ftps://{USER}:{PASSWORD}@{implicit.host}/url.bin",
                             *args], cwd=local, env=env)
                p.close_input()
                self.assertEqual(p.wait(30), 0, p.output + p.errors)
                self.assertEqual(read(os.path.join(local, "url.bin")), MIB)


@require(SKIP)
class TlsRefusals(LocalUser, FerrixCase):
    """Servers that cannot be trusted, and one without TLS: each refused with its reason,
    exit code 8, and no password on the wire."""

    @classmethod
    def setUpClass(cls):
        cls.make_user()
        cls.pki = Certificates()

    @classmethod
    def tearDownClass(cls):
        cls.remove_user()
        cls.pki.remove()

    def refused(self, server, args, env, reason):
        relay = RecordingProxy(server.port)
        self.addCleanup(relay.close)
        p = Program(["ferrix", f"127.0.0.1:{relay.port}", USER, "-bios", *args],
                    cwd=self.local, env=env)
        p.send(PASSWORD + "\n")
        self.assertEqual(p.wait(30), 8, p.output + p.errors)
        self.assertRegex(p.errors, r"^ferrix: 127\.0\.0\.1:\d+: " + reason +
                         r".*; the password was not sent\n")
        self.assertNotIn("Password:", p.output)
        self.assertNotIn(PASSWORD.encode(), relay.sent())
        self.assertNotIn(b"PASS", relay.sent())
        return p

    def test_untrusted_certificates(self):
        other = self.pki.issue("other", ["ftp.example.org"])
        expired = self.pki.issue("expired", ["127.0.0.1"], days=(-30, -1))
        self_signed = self.pki.issue("self", ["127.0.0.1"], self_signed=True)
        store = {"SSL_CERT_FILE": self.pki.ca_file}
        wrong_pin = "SHA256:" + ":".join(["00"] * 32)
        for issued, args, reason in [
                (other, (), "certificate not trusted: IP address mismatch"),
                (expired, (), "certificate not trusted: certificate has expired"),
                (self_signed, (), "certificate not trusted: self-signed certificate"),
                (self_signed, (f"-tls-fingerprint={wrong_pin}",),
                 "certificate is not the pinned one"),
        ]:
            with self.subTest(cert=os.path.basename(issued.cert), args=args):
                server = vsftpd(issued)
                self.addCleanup(server.stop)
                p = self.refused(server, ("-tls", *args), store, reason)
                # The fingerprint is shown, so that the user can check it and pin it.
                self.assertIn(issued.fingerprint, p.errors)

    def test_a_server_without_tls(self):
        plain = vsftpd(None, tls=False)
        self.addCleanup(plain.stop)
        for args in (("-tls",), ("-modern",)):
            with self.subTest(args=args):
                self.refused(plain, args, None, r"the server refused TLS: 5\d\d ")
        # Without the setting the wire is as it always was: no AUTH, the login in the clear.
        relay = RecordingProxy(plain.port)
        self.addCleanup(relay.close)
        s = self.session(f"127.0.0.1:{relay.port}", USER)
        s.send(PASSWORD + "\n")
        s.until(r"^331 .*\nPassword:\n230 ")
        self.assertEqual(s.quit(), 0)
        self.assertTrue(relay.sent().startswith(f"user {USER}\r\npass ".encode()), relay.sent())

    def test_a_fingerprint_that_is_no_fingerprint(self):
        p = Program(["ferrix", "127.0.0.1", "-tls-fingerprint=AB:CD"], cwd=self.local)
        p.close_input()
        self.assertEqual(p.wait(10), 64)
        self.assertIn("not a fingerprint of the form SHA256:AB:CD:...", p.errors)


@require(SKIP or (None if netns.ipv6_available() else "needs root and a kernel with IPv6"))
class TlsOverIpv6(TlsSessions, LocalUser, FerrixCase):
    """vsftpd on ::1 requiring TLS: the certificate's IPv6 address checked, the data
    connections by EPRT and EPSV, each resuming the control connection's session."""

    @classmethod
    def setUpClass(cls):
        cls.make_user()
        cls.pki = Certificates()
        cls.server = vsftpd(cls.pki.issue("six", ["::1"]), ipv6=True)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.remove_user()
        cls.pki.remove()

    def test_a_session_in_both_modes(self):
        for mode in ((), ("-passive",)):
            with self.subTest(mode=mode):
                for name in os.listdir(self.home):
                    os.remove(os.path.join(self.home, name))
                self.setUp()
                s = self.whole_session(self.server.host, *mode,
                                       env={"SSL_CERT_FILE": self.pki.ca_file})
                self.assertEqual(read(os.path.join(self.home, "sent-big.bin")), MIB)
                self.assertIn("200 PROT now Private.", s.output)
                self.assertRegex(s.output, r"200 EP(RT command successful|SV)|229 ")
                self.assertNotRegex(s.output, r"\b(PORT command|227 )")

    def test_a_certificate_for_the_ipv4_address_only(self):
        v4_only = vsftpd(self.pki.issue("four", ["127.0.0.1"]), ipv6=True)
        self.addCleanup(v4_only.stop)
        p = Program(["ferrix", v4_only.host, USER, "-tls", "-bios"], cwd=self.local,
                    env={"SSL_CERT_FILE": self.pki.ca_file})
        p.send(PASSWORD + "\n")
        self.assertEqual(p.wait(30), 8, p.output + p.errors)
        self.assertRegex(p.errors, r"^ferrix: \[::1\]:\d+: certificate not trusted: IP address "
                         r"mismatch.*; the password was not sent\n")
        self.assertNotIn("Password:", p.output)


def server_context(issued):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(issued.cert, issued.key)
    return context


class ScriptedTlsPeer(FerrixCase):
    """What no real server does on demand, from a scripted peer that speaks TLS on the
    control connection: refused protection of the data, and data connections whose
    handshake fails. Each leaves no file behind and the session in step with the server."""

    @classmethod
    def setUpClass(cls):
        cls.pki = Certificates()
        cls.good = cls.pki.issue("good", ["127.0.0.1"])
        cls.control_tls = server_context(cls.good)

    @classmethod
    def tearDownClass(cls):
        cls.pki.remove()

    def tls_peer(self, handlers):
        """A peer that speaks TLS after AUTH TLS; handlers answer the verbs they name (a
        text is the reply, a function gets the conversation), any other verb gets a
        200, until quit."""
        self.verbs = []
        answers = {"user": "331 password please", "pass": "230 logged in",
                   "pwd": '257 "/"', **handlers}

        def script(c):
            c.reply("220 scripted TLS peer")
            c.expect("auth")
            c.reply("234 AUTH TLS ok")
            c.start_tls(self.control_tls)
            while True:
                verb, _ = c.command()
                verb = verb.lstrip("\xff\xf4\xf2")  # the abort's Telnet signals
                self.verbs.append(verb)
                if verb == "quit":
                    c.reply("221 bye")
                    return
                answer = answers.get(verb, "200 ok")
                if callable(answer):
                    answer(c)
                else:
                    c.reply(answer)
        return FtpPeer(script)

    def tls_session(self, handlers):
        """ferrix -a -tls -passive against tls_peer(handlers), logged in."""
        peer = self.tls_peer(handlers)
        s = self.session(peer.host, "-a", "-tls", "-passive",
                         env={"SSL_CERT_FILE": self.pki.ca_file})
        s.until(r"^230 ")
        return peer, s

    def in_step(self, s, peer):
        """The next command gets its own reply, and the session ends as usual."""
        s.do("pwd", r'^ftp>pwd\n257 "/"')
        self.assertEqual(s.quit(), 0, s.program.errors)
        return peer.finish()

    def test_the_server_refuses_protected_data(self):
        for refused, handlers in [
                ("PBSZ", {"pbsz": "530 not with this login"}),
                ("PROT", {"pbsz": "200 PBSZ=0", "prot": "534 protection level refused"})]:
            with self.subTest(refused=refused):
                self.setUp()
                self.make_local("kept.bin", b"as it was")
                peer, s = self.tls_session(handlers)
                s.do("get kept.bin", r"^The server refuses protected data connections$")
                s.do("get fresh.bin", r"^The server refuses protected data connections$")
                s.do("dir", r"^The server refuses protected data connections$")
                self.in_step(s, peer)
                self.assertEqual(self.local_names(), ["kept.bin"])
                self.assertEqual(self.local_file("kept.bin"), b"as it was")
                # Nothing goes in the clear: no data connection is even asked for.
                for verb in ("epsv", "pasv", "port", "eprt", "retr", "list", "nlst"):
                    self.assertNotIn(verb, self.verbs)
                self.assertIn(refused.lower(), self.verbs)

    def test_a_data_connection_whose_handshake_fails(self):
        stranger = self.pki.issue("stranger", ["127.0.0.1"], self_signed=True)
        plain, closed, silent = b"150 bytes in the clear\r\n", b"", None
        for name, data_side, reason in [
                ("in the clear", plain, r"TLS handshake failed: .+"),
                ("closed at once", closed,
                 r"(TLS handshake failed: .+|the server closed the connection during the "
                 r"TLS handshake)"),
                ("another certificate", server_context(stranger),
                 r"certificate not trusted: self-signed certificate ?\(" +
                 re.escape(stranger.fingerprint) + r"\)"),
                ("silent, Ctrl+C", silent, None)]:
            with self.subTest(data=name):
                self.setUp()
                self.make_local("kept.bin", b"as it was")
                listener = []

                def epsv(c):
                    sock = socket.socket()
                    sock.bind(("127.0.0.1", 0))
                    sock.listen(1)
                    sock.settimeout(LIMIT)
                    self.addCleanup(sock.close)
                    listener.append(sock)
                    c.reply(f"229 Entering Extended Passive Mode (|||{sock.getsockname()[1]}|)")

                def retr(c):
                    data, _ = listener[-1].accept()
                    self.addCleanup(data.close)
                    c.reply("150 here it comes")
                    if isinstance(data_side, ssl.SSLContext):
                        try:
                            wrapped = data_side.wrap_socket(data, server_side=True)
                            self.addCleanup(wrapped.close)
                        except (ssl.SSLError, OSError):
                            pass  # the client gives up on the certificate
                    elif data_side is not None:
                        data.sendall(data_side)
                        data.close()

                def abor(c):
                    c.reply("426 transfer aborted", "226 ABOR ok")

                peer, s = self.tls_session({"epsv": epsv, "retr": retr, "list": retr,
                                            "stor": retr, "abor": abor, "pbsz": "200 PBSZ=0",
                                            "prot": "200 PROT P ok"})
                for command in ("get kept.bin", "get fresh.bin", "put kept.bin", "dir"):
                    start = len(s.output)
                    s.do(command, r"^150 ")
                    if reason is None:
                        time.sleep(0.5)
                        s.send("\x03")
                    s.until(r"^226 ABOR ok$")
                    if reason is not None:
                        # One message (wrapped at the console's 80 columns), then the
                        # abort's replies.
                        shown = s.since(start).replace("\n", "")
                        self.assertRegex(shown, r"No TLS on the data connection: " + reason +
                                         r"426 transfer aborted")
                self.in_step(s, peer)
                self.assertEqual(self.local_names(), ["kept.bin"])
                self.assertEqual(self.local_file("kept.bin"), b"as it was")
                self.assertEqual(self.verbs.count("abor"), 4)

    def test_a_url_fetch_names_why_the_data_was_refused(self):
        """The exit code of a failed transfer, with the reason: not the abort's last
        reply, nor a local file that was never at fault."""
        def data_in_the_clear(c):
            data, _ = self.listener.accept()
            self.addCleanup(data.close)
            c.reply("150 here it comes")
            data.sendall(b"bytes in the clear\r\n")
            data.close()

        def epsv(c):
            self.listener = socket.create_server(("127.0.0.1", 0))
            self.addCleanup(self.listener.close)
            c.reply(f"229 Entering Extended Passive Mode (|||{self.listener.getsockname()[1]}|)")

        for case, handlers, reason in [
                ("PROT refused", {"prot": "534 protection level refused"},
                 r"the server refuses protected data connections: 534 protection level "
                 r"refused"),
                ("data in the clear", {"epsv": epsv, "retr": data_in_the_clear,
                                       "abor": lambda c: c.reply("426 aborted", "226 ABOR ok")},
                 r"no TLS on the data connection: TLS handshake failed: .+")]:
            with self.subTest(case=case):
                self.setUp()
                peer = self.tls_peer(handlers)
                p = Program(["ferrix", f"ftp://{peer.host}/pub/f.bin", "-tls", "-passive"],
                            cwd=self.local, env={"SSL_CERT_FILE": self.pki.ca_file})
                p.close_input()
                self.assertEqual(p.wait(30), 7, p.output + p.errors)
                self.assertRegex(p.errors, rf"^ferrix: ftp://{peer.host}/pub/f\.bin: {reason}\n$")
                self.assertEqual(self.local_names(), [])
                peer.finish()


def pyftpdlib_tls_unavailable():
    reason = PyftpdlibServer.unavailable_reason()
    if reason:
        return reason
    r = subprocess.run([DEBIAN_PYTHON, "-c", "import OpenSSL"], capture_output=True)
    return None if r.returncode == 0 else "pyOpenSSL is not installed (python3-openssl)"


class WholeSessionThroughARelay(TlsSessions):
    """The whole session in both modes through a relay that keeps what ferrix sent, for a
    class whose server (cls.server) trusts the CA of cls.pki and serves cls.home."""

    def test_a_session_in_both_modes(self):
        for mode in ((), ("-passive",)):
            with self.subTest(mode=mode):
                self.setUp()
                relay = RecordingProxy(self.server.port)
                self.addCleanup(relay.close)
                self.whole_session(f"127.0.0.1:{relay.port}", *mode,
                                   env={"SSL_CERT_FILE": self.pki.ca_file})
                self.assertEqual(read(os.path.join(self.home, "sent-big.bin")), MIB)
                self.assertNotIn(PASSWORD.encode(), relay.sent())


@require(pyftpdlib_tls_unavailable())
class TlsAgainstPyftpdlib(WholeSessionThroughARelay, FerrixCase):
    @classmethod
    def setUpClass(cls):
        cls.pki = Certificates()
        cls.good = cls.pki.issue("good", ["127.0.0.1"])
        cls.server = PyftpdlibServer(user=(USER, PASSWORD), tls=cls.good)
        cls.home = cls.server.root

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.pki.remove()


@require(SKIP or ProftpdServer.tls_unavailable_reason())
class TlsAgainstProftpd(WholeSessionThroughARelay, LocalUser, FerrixCase):
    """proftpd's mod_tls over TLS 1.2, which refuses a data connection not in the
    control connection's TLS session unless told otherwise."""

    @classmethod
    def setUpClass(cls):
        cls.make_user()
        cls.pki = Certificates()
        cls.good = cls.pki.issue("good", ["127.0.0.1"])
        cls.server = ProftpdServer(tls=cls.good)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.remove_user()
        cls.pki.remove()


if __name__ == "__main__":
    unittest.main()
