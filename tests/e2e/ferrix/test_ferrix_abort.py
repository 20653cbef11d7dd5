"""The replies of an abort, one or two (RFC 959) whenever they come: after a Ctrl+C in a
get, an mget and a listing, every later command shows its own reply. Against a scripted
peer that answers the abort with delays (test_ferrix_abort_servers: pyftpdlib and
proftpd)."""
import os
import re
import select
import time
import unittest

from harness.ferrix_session import FerrixCase


def stream_until_abort(c, port):
    """150, then data a little at a time until the abort comes; the data connection
    closed, as RFC 959 asks of the server."""
    c.reply("150 here it comes")
    data = c.connect_data(port)
    end = time.monotonic() + 20
    while time.monotonic() < end and not select.select([c.sock], [], [], 0.02)[0]:
        data.sendall(b"name.txt\r\n" * 20)
    verb, _ = c.command()
    assert verb.endswith("abor"), verb
    data.close()
    c.data = None


class ScriptedAbortReplies(FerrixCase):
    # (first reply, seconds before it, second reply or None, seconds between them)
    TIMINGS = [
        ("426 aborted", 0, "226 abort ok", 0),
        ("426 aborted", 0, "226 abort ok", 0.5),
        ("426 aborted", 0.5, "226 abort ok", 0),
        ("426 aborted", 1, "226 abort ok", 2),
        ("426 aborted", 2, "226 abort ok", 1),
        ("226 transfer complete", 0.3, "225 no transfer to abort", 1),
        ("225 no transfer to abort", 0.3, None, 0),  # the abort's reply alone: nothing follows
        ("226 abort ok", 0, None, 0),                # one reply: the wait for a second ends
    ]
    COMMANDS = [("get big.txt", "retr"), ("mget *", "nlst"), ("dir", "list")]

    def script(self, first, before, second, between):
        def play(c):
            c.login()
            for _, verb in self.COMMANDS:
                port = c.accept_port()
                c.expect(verb)
                stream_until_abort(c, port)
                time.sleep(before)
                c.reply(first)
                if second:
                    time.sleep(between)
                    c.reply(second)
                c.expect("pwd")
                c.reply('257 "/after"')
                c.expect("cwd")
                c.reply("250 in x")
                c.transfer("list", b"the listing\r\n")
            c.serve_quit()
        return play

    def test_every_command_after_the_abort_shows_its_own_reply(self):
        for first, before, second, between in self.TIMINGS:
            with self.subTest(first=first, before=before, second=second, between=between):
                peer, s = self.logged_in(self.script(first, before, second, between), "-a")
                s.do("prompt", r"^Prompt off$")
                for command, _ in self.COMMANDS:
                    s.do(command, r"^150 here it comes$")
                    time.sleep(0.2)
                    s.send("\x03")
                    replies = [first] + ([second] if second else [])
                    s.until("^500 user break\n" + "".join(re.escape(r) + "\n" for r in replies))
                    s.do("pwd", r'^ftp>pwd\n257 "/after"\n')
                    s.do("cd x", r"^ftp>cd x\n250 in x\n")
                    s.do("dir", r"^ftp>dir\nListen on port \d+\n200 port ok\n150 opening data "
                         r"connection\nthe listing\n226 transfer complete\n")
                self.quit_and_finish(peer, s)
                self.assertNotIn("Unable to write", s.output)
                self.assertEqual(os.path.getsize(self.local_path("big.txt")) % 10, 0)


if __name__ == "__main__":
    unittest.main()
