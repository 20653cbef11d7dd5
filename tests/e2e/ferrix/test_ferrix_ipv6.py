"""ferrix over IPv6 against vsftpd with listen_ipv6=YES: the data connections by EPRT
(active) and EPSV (passive) since PORT and PASV cannot name an IPv6 address; get and put
byte for byte, mget and mput, listings and the abort, on ::1 and across a router between
namespaces of the test's own."""
import os
import tempfile
import unittest

from e2e.ferrix import test_ferrix as active
from e2e.ferrix import test_ferrix_passive as passive
from harness import ftp_server, netns
from harness.driver import Program
from harness.ferrix_session import FerrixCase
from harness.ftp_server import FtpServer
from harness.require import require

SKIP = ftp_server.unavailable_reason() or (
    None if netns.ipv6_available() else "needs root and a kernel with IPv6")
# The tests of the IPv4 classes that move data; the others are not about the address.
TRANSFERS = {"test_get_and_put_byte_for_byte", "test_mget_and_mput", "test_listings_and_pager",
             "test_escape_at_the_pager_leaves_no_reply_unread"}


def transfers_only(cls):
    for base in cls.__mro__[1:]:
        for name in vars(base):
            if name.startswith("test_") and name not in TRANSFERS and name not in vars(cls):
                setattr(cls, name, None)
    return cls


@require(SKIP)
@transfers_only
class ActiveOverIpv6(active.FerrixAgainstVsftpd):
    @classmethod
    def setUpClass(cls):
        cls.server = FtpServer(ipv6=True)

    def test_login_names_the_address_in_its_ipv6_form(self):
        for host in (self.server.host, f"[0::1]:{self.server.port}"):
            with self.subTest(host=host):
                s = self.session(host, "-a")
                s.until(r"^trying ::1$")
                m = s.until(r"^Password: (\S+)$")
                self.assertRegex(m.group(1), r"^anonymous@(localhost|ip6-localhost|\[::1\])$")
                s.until(r"^230 ")
                s.do("dir", r"^226 ")
                # vsftpd names the command it took.
                self.assertIn("200 EPRT command successful", s.output)
                self.assertNotIn("PORT command", s.output)
                self.assertEqual(s.quit(), 0)

    def test_url_with_the_address_in_brackets(self):
        self.server.put("pub/six.txt", b"six\n")
        for text, code, files in ((f"ftp://{self.server.host}/pub/six.txt", 0, ["six.txt"]),
                                  (f"ftp://{self.server.host}/pub/none.txt", 7, [])):
            with self.subTest(url=text):
                local = tempfile.mkdtemp(dir=self.local)
                p = Program(["ferrix", text], cwd=local)
                p.close_input()
                self.assertEqual(p.wait(30), code, p.output + p.errors)
                self.assertEqual(sorted(os.listdir(local)), files)
                if code:
                    self.assertEqual(p.errors.strip(), f"ferrix: {text}: 550 Failed to open file.")


@require(SKIP)
@transfers_only
class PassiveOverIpv6(passive.PassiveAgainstVsftpd):
    @classmethod
    def setUpClass(cls):
        cls.server = FtpServer(ipv6=True, active=False, passive=True)

    def test_the_port_comes_from_epsv(self):
        self.server.put("one.txt", b"1")
        s = self.login()
        s.do("get one.txt", r"^226 ")
        self.assertIn("229 Entering Extended Passive Mode (|||", s.output)
        self.assertNotIn("227 ", s.output)
        self.assertEqual(self.local_file("one.txt"), b"1")
        self.assertEqual(s.quit(), 0)


@require(SKIP)
class AbortOverIpv6(active.FerrixAbortsSlowTransfers):
    SERVER = {"ipv6": True}


@require(SKIP)
class PassiveAbortOverIpv6(active.FerrixAbortsSlowTransfers):
    SERVER = {"ipv6": True, "active": False, "passive": True}
    ARGS = ("-passive",)


@require(SKIP)
class AcrossARouter(FerrixCase):
    """The client and the server in namespaces of their own, a router between them: the
    server connects back to the client's own fd00:: address in active mode."""

    @classmethod
    def setUpClass(cls):
        cls.net = netns.Network(ipv6=True)
        try:
            cls.client, _router, dest = cls.net.line(["client", "router", "server"])
            cls.server = FtpServer(ipv6=True, passive=True, netns_host=dest)
        except BaseException:
            cls.net.cleanup()
            raise
        cls.payload = os.urandom(200_000)
        cls.server.put("data.bin", cls.payload)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.net.cleanup()

    def test_get_and_put_in_both_modes(self):
        for args in ((), ("-passive",)):
            with self.subTest(args=args):
                s = self.anonymous(self.server.host, *args, netns=self.client.ns)
                s.do("bin")
                s.do("get data.bin", r"^226 ")
                self.assertEqual(self.local_file("data.bin"), self.payload)
                s.do("cd incoming", r"^250 ")
                name = f"up{len(args)}.bin"
                s.do(f"put data.bin {name}", r"^226 ")
                with open(self.server.path(f"incoming/{name}"), "rb") as f:
                    self.assertEqual(f.read(), self.payload)
                self.assertIn("229 Entering Extended Passive Mode" if args
                              else "200 EPRT command successful", s.output)
                self.assertEqual(s.quit(), 0)


if __name__ == "__main__":
    unittest.main()
