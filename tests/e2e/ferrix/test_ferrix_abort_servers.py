"""The replies of an abort against pyftpdlib and proftpd, whose replies a relay hands on
late: after a Ctrl+C in a get, an mget and a listing, pwd, cd and dir show their own
replies."""
import os
import re
import time
import unittest

from harness.ferrix_session import FerrixCase
from harness.more_ftp_servers import ProftpdServer, PyftpdlibServer
from harness.require import require
from harness.slow_relay import SlowRelay


class AbortsAgainstRealServers:
    """After a Ctrl+C in each kind of transfer, pwd, cd and dir show their own replies."""
    SERVER = None
    RATE = 100_000

    @classmethod
    def setUpClass(cls):
        cls.server = cls.SERVER(rate=cls.RATE)
        cls.server.put("slow.bin", os.urandom(cls.RATE * 20))
        cls.server.put("sub/one.txt", b"one\r\n")
        for i in range(3):
            cls.server.put(f"many/slow{i}.bin", os.urandom(cls.RATE * 20))

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def own_replies(self, s, where):
        s.do("pwd", rf'^ftp>pwd\n257 "{re.escape(where)}"')
        s.do("cd /sub", r"^ftp>cd /sub\n250 ")
        s.do("dir", r"^ftp>dir\n(200 Type.*\n)?Listen on port \d+\n200 .*\n1\d\d .*\n.*one\.txt\n226 ")
        s.do(f"cd {where}", rf"^ftp>cd {re.escape(where)}\n250 ")

    def break_off(self, s, command, first=None):
        """Ctrl+C once the transfer runs (after `first` when given)."""
        s.do(command, first)
        s.until(r"^1\d\d ")
        time.sleep(0.7)
        s.send("\x03")
        s.until(r"^500 user break$")

    def test_ctrl_c_in_a_get_an_mget_and_a_listing(self):
        # The server's replies come late, as over a long path: the data connection's end
        # (active mode: not relayed) comes before them.
        relay = SlowRelay(self.server.port, delay=0.5)
        self.addCleanup(relay.close)
        s = self.session(relay.host, "-a")
        s.until(r"^230 ")
        s.do("bin")
        s.do("prompt", r"^Prompt off$")
        self.break_off(s, "get slow.bin")
        self.own_replies(s, "/")
        s.do("cd many", r"^250 ")
        self.break_off(s, "mget", r"^Opening ")  # pyftpdlib's NLST knows no wildcards
        s.until(r"^List aborted$")
        self.own_replies(s, "/many")
        self.break_off(s, "cat slow0.bin")
        self.own_replies(s, "/many")
        self.assertEqual(s.quit(), 0)
        self.assertNotIn("Unable to write", s.output)
        self.assertLess(os.path.getsize(self.local_path("slow.bin")), self.RATE * 10)


@require(PyftpdlibServer.unavailable_reason())
class AbortsAgainstPyftpdlib(AbortsAgainstRealServers, FerrixCase):
    SERVER = PyftpdlibServer


@require(ProftpdServer.unavailable_reason())
class AbortsAgainstProftpd(AbortsAgainstRealServers, FerrixCase):
    SERVER = ProftpdServer


if __name__ == "__main__":
    unittest.main()
