"""A reply line that starts and then stops: after 60 seconds ferrix gives it up."""
import shutil
import tempfile
import time
import unittest

from harness.ferrix_session import FerrixSession
from harness.ftp_peer import FtpPeer


class HalfALine(unittest.TestCase):
    def test_half_a_line_then_silence(self):
        local = tempfile.mkdtemp(prefix="ferrix-timeout-")
        self.addCleanup(shutil.rmtree, local, True)

        def script(c):
            c.login()
            c.expect("pwd")
            c.send("257 half a li")
            c.expect("pwd", timeout=75)  # the next command comes once the wait gave up
            # The rest of the old line ends the new reply; the real answer comes with it.
            c.send('ne\r\n257 "/"\r\n')
            c.serve_quit()

        peer = FtpPeer(script)
        s = FerrixSession(peer.host, "-a", cwd=local)
        try:
            s.until(r"^230 ")
            start = time.monotonic()
            s.do("pwd", r"^599 command timed out$", timeout=75)
            self.assertGreater(time.monotonic() - start, 55)
            s.do("pwd", r'^ne\n257 "/"$')
            self.assertEqual(s.quit(), 0)
            peer.finish()
        finally:
            s.close()


if __name__ == "__main__":
    unittest.main()
