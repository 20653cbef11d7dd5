"""A reply line that starts and then stops: after 60 seconds ferrix gives it up."""
import time
import unittest

from harness.ferrix_session import FerrixCase


class HalfALine(FerrixCase):
    def test_half_a_line_then_silence(self):
        def script(c):
            c.login()
            c.expect("pwd")
            c.send("257 half a li")
            c.expect("pwd", timeout=75)  # the next command comes once the wait gave up
            # The rest of the old line ends the new reply; the real answer comes with it.
            c.send('ne\r\n257 "/"\r\n')
            c.serve_quit()

        peer, s = self.logged_in(script, "-a")
        start = time.monotonic()
        s.do("pwd", r"^599 command timed out$", timeout=75)
        self.assertGreater(time.monotonic() - start, 55)
        s.do("pwd", r'^ne\n257 "/"$')
        self.quit_and_finish(peer, s)


if __name__ == "__main__":
    unittest.main()
