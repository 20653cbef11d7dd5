"""Servers that stall a wait for good: a reply line without its end, no data connection
after 150 in active mode, continuation lines without end. Ctrl+C, a typed quit and the
end of input each end the wait."""
import select
import time
import unittest

from harness.ferrix_session import FerrixCase


def answer_until_quit(c):
    while True:
        verb, _ = c.command()
        if verb == "quit":
            c.reply("221 bye")
            return
        c.reply('257 "/"')


def partial_line(c):
    c.login()
    c.expect("pwd")
    c.send('257 "/pa')  # and nothing more of that line
    answer_until_quit(c)


def no_data_connection(c):
    c.login()
    c.accept_port()
    c.expect("retr")
    c.reply("150 opening data connection")  # but none is opened
    answer_until_quit(c)


def endless_continuation(c):
    c.login()
    c.expect("pwd")
    end = time.monotonic() + 20
    while time.monotonic() < end and not select.select([c.sock], [], [], 0.01)[0]:
        c.send("".join(f"257-line {i}\r\n" for i in range(50)))
    answer_until_quit(c)  # the next reply's last line ends that one too


class Stalls(FerrixCase):
    STALLS = [("a line without its end", partial_line, "pwd"),
              ("no data connection after 150", no_data_connection, "get x"),
              ("continuation lines without end", endless_continuation, "pwd")]
    SETTLE = 2.5  # the stall has lasted a while when the key comes

    def stalled(self, script, command):
        peer, s = self.logged_in(script, "-a")
        s.do(command, r"^ftp>" + command + "$")
        time.sleep(self.SETTLE)
        return peer, s

    def test_ctrl_c_ends_the_wait(self):
        for name, script, command in self.STALLS:
            with self.subTest(name):
                peer, s = self.stalled(script, command)
                s.send("\x03")
                sent = time.monotonic()
                s.do("pwd", r'^ftp>pwd\n(.*\n)*257 "/"$', timeout=10)
                self.assertLess(time.monotonic() - sent, 5)
                self.quit_and_finish(peer, s)

    def test_a_typed_quit_and_the_end_of_input_end_the_session(self):
        for how in ("quit", "end of input"):
            for name, script, command in self.STALLS:
                with self.subTest(name, how=how):
                    peer, s = self.stalled(script, command)
                    if how == "quit":
                        s.send("quit\n")
                    else:
                        s.program.close_input()
                    sent = time.monotonic()
                    self.assertEqual(s.program.wait(15), 0)
                    self.assertLess(time.monotonic() - sent, 5)
                    self.assertEqual(peer.finish().commands[-1], ("quit", ""))


if __name__ == "__main__":
    unittest.main()
