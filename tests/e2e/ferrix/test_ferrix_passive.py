"""ferrix with the setting passive: the client opens the data connections (EPSV, else
PASV). Against vsftpd that refuses active mode, through namespaces whose client side
drops inbound connections, and against scripted servers."""
import os
import socket
import time
import unittest

from e2e.ferrix import test_ferrix as active
from harness import ftp_server, netns
from harness.ferrix_session import FerrixCase
from harness.ftp_server import FtpServer
from harness.require import require

SKIP = ftp_server.unavailable_reason()
NO_NETNS = None if netns.available() else "needs root for namespaces"


@require(SKIP)
class PassiveAgainstVsftpd(active.FerrixAgainstVsftpd):
    """The transfer tests of active mode (get, put, listings, the pager's abort, mget,
    mput, refusals) again, against a server that refuses PORT."""
    # Not about data connections, or about the messages of the active mode itself.
    test_login_remote_commands_and_escape = None
    test_help_lists_every_word_in_columns = None
    test_local_commands_and_log = None
    test_command_files = None
    test_username_question_and_end_of_input = None
    test_host_with_port_and_missing_host = None

    @classmethod
    def setUpClass(cls):
        cls.server = FtpServer(active=False, passive=True)

    def login(self, *args):
        return super().login("-passive", *args)

    def test_the_setting_decides_and_may_come_from_the_environment(self):
        self.server.put("one.txt", b"1")
        s = self.session(self.server.host, "-a")  # active: refused here
        s.until(r"^230 ")
        s.do("dir", r"^425 ")
        self.assertIn("Listen on port", s.output)
        self.assertEqual(s.quit(), 0)
        s = self.session(self.server.host, "-a", env={"PASSIVE": "yes"})
        s.until(r"^230 ")
        s.do("get one.txt", r"^226 ")
        self.assertIn("229 Entering Extended Passive Mode", s.output)
        self.assertNotIn("Listen on port", s.output)
        self.assertEqual(self.local_file("one.txt"), b"1")
        self.assertEqual(s.quit(), 0)


@require(SKIP)
class PassiveAbortsSlowTransfers(active.FerrixAbortsSlowTransfers):
    SERVER = {"active": False, "passive": True}
    ARGS = ("-passive",)


# The client's side of the network lets no connection in, as a firewall or NAT does.
DROP_INBOUND = """
table ip guard {
    chain input {
        type filter hook input priority 0; policy accept;
        tcp flags & (syn | ack) == syn drop
    }
}
"""


@require(SKIP or NO_NETNS)
class BehindAFirewall(FerrixCase):
    @classmethod
    def setUpClass(cls):
        cls.net = netns.Network()
        try:
            cls.client, server_host = cls.net.line(["client", "server"])
            cls.client.nft(DROP_INBOUND)
            # Active mode's connection attempt gives up after 2 s instead of 60.
            cls.server = FtpServer(passive=True, netns_host=server_host,
                                   settings={"connect_timeout": "2"})
        except BaseException:
            cls.net.cleanup()
            raise
        cls.payload = os.urandom(300_000)
        cls.server.put("data.bin", cls.payload)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.net.cleanup()

    def login(self, *args):
        return self.anonymous(self.server.host, *args, netns=self.client.ns)

    def test_active_mode_gets_425_and_passive_mode_works(self):
        s = self.login()
        s.do("dir", r"^425 Failed to establish connection")
        self.assertEqual(s.quit(), 0)
        s = self.login("-passive")
        s.do("dir", r"^226 ")
        self.assertRegex(s.output, r"-rw-r--r-- .* data\.bin\n")
        s.do("bin")
        s.do("get data.bin", r"^226 ")
        self.assertEqual(self.local_file("data.bin"), self.payload)
        self.assertEqual(s.quit(), 0)


@require(NO_NETNS)
class PassiveAgainstScriptedServers(FerrixCase):
    """In a namespace of its own, so that an address a server names leads nowhere."""

    def setUp(self):
        super().setUp()
        self.net = netns.Network()
        self.addCleanup(self.net.cleanup)
        self.host = self.net.host("alone")
        self.ns = self.host.ns

    def run_script(self, script, *args):
        return self.logged_in(script, "-a", *args, netns=self.ns)

    def unused_port(self):
        """A port of the namespace's 127.0.0.1 that is bound but never listens."""
        with netns.entered(self.ns):
            sock = socket.socket()
        sock.bind(("127.0.0.1", 0))
        self.addCleanup(sock.close)
        return sock.getsockname()[1]

    def test_epsv_first_then_pasv_at_the_peers_address(self):
        def script(c):
            c.login()
            listener = c.offer_passive("epsv", "229 Entering Extended Passive Mode (|||{port}|)")
            c.passive_transfer(listener, "retr", b"by epsv")
            c.expect("epsv")
            c.reply("500 'EPSV': command not understood.")
            # Behind NAT: the server names its private address.
            listener = c.offer_passive("pasv", "227 Entering Passive Mode (10,0,0,7,{p1},{p2}).")
            c.passive_transfer(listener, "retr", b"by pasv")
            c.serve_quit()

        peer, s = self.run_script(script, "-passive")
        s.do("get one.txt", r"^226 ")
        s.do("get two.txt", r"^226 ")
        c = self.quit_and_finish(peer, s)
        self.assertEqual([v for v, _ in c.commands],
                         ["user", "pass", "epsv", "retr", "epsv", "pasv", "retr", "quit"])
        self.assertEqual(self.local_file("one.txt"), b"by epsv")
        self.assertEqual(self.local_file("two.txt"), b"by pasv")

    def test_no_usable_data_port_sends_no_transfer_command(self):
        refused = self.unused_port()

        def script(c):
            c.login()
            c.expect("epsv")
            c.reply("502 EPSV not here")  # once is enough: not asked again
            c.expect("pasv")
            c.reply("502 PASV not here either")
            c.expect("pasv")
            c.reply("227 Entering Passive Mode (1,2,3)")
            c.expect("pasv")
            c.reply(f"227 Entering Passive Mode (127,0,0,1,{refused >> 8},{refused & 255})")
            c.expect("pwd")
            c.reply('257 "/"')
            c.serve_quit()

        peer, s = self.run_script(script, "-passive")
        s.do("get a.txt", r"^502 PASV not here either$")
        s.do("get b.txt", r"^227 Entering Passive Mode \(1,2,3\)$")
        s.do("get c.txt", rf"^Unable to connect to 127\.0\.0\.1:{refused}: Connection refused$")
        s.do("pwd", r'^257 "/"')
        c = self.quit_and_finish(peer, s)
        self.assertEqual([v for v, _ in c.commands],
                         ["user", "pass", "epsv", "pasv", "pasv", "pasv", "pwd", "quit"])
        self.assertEqual(self.local_names(), [])  # no transfer began: no file left

    def test_a_refused_epsv_port_is_shown_and_leaves_files_as_they_were(self):
        refused = self.unused_port()
        self.make_local("kept.txt", b"old content")

        def script(c):
            c.login()
            for _ in range(2):  # a port that refuses is no refusal of EPSV itself
                c.expect("epsv")
                c.reply(f"229 Entering Extended Passive Mode (|||{refused}|)")
            c.serve_quit()

        peer, s = self.run_script(script, "-passive")
        for name in ("new.txt", "kept.txt"):
            s.do(f"get {name}", rf"^Unable to connect to 127\.0\.0\.1:{refused}: "
                 r"Connection refused$")
        self.quit_and_finish(peer, s)
        self.assertEqual(self.local_names(), ["kept.txt"])
        self.assertEqual(self.local_file("kept.txt"), b"old content")

    def silent_port(self):
        """A port whose connection attempts vanish: a connect to it waits."""
        port = self.unused_port()
        self.host.nft(f"table ip t {{\n chain input {{\n type filter hook input priority 0;\n"
                      f" tcp dport {port} drop\n }}\n}}\n")
        return port

    def test_a_silent_data_port_is_given_up_after_thirty_seconds(self):
        port = self.silent_port()

        def script(c):
            c.login()
            c.expect("epsv")
            c.reply(f"229 Entering Extended Passive Mode (|||{port}|)")
            c.expect("pwd", timeout=45)
            c.reply('257 "/"')
            c.serve_quit()

        peer, s = self.run_script(script, "-passive")
        s.do("get x.txt", r"^229 ")
        start = time.monotonic()
        s.until(rf"^No data connection to 127\.0\.0\.1:{port} within 30 seconds$", timeout=40)
        self.assertLess(time.monotonic() - start, 35)
        s.do("pwd", r'^257 "/"')
        self.assertEqual(s.quit(), 0)
        self.assertNotIn("retr", [v for v, _ in peer.finish().commands])
        self.assertEqual(self.local_names(), [])

    def test_ctrl_c_breaks_the_wait_for_the_connection(self):
        port = self.silent_port()

        def script(c):
            c.login()
            c.expect("epsv")
            c.reply(f"229 Entering Extended Passive Mode (|||{port}|)")
            c.expect("pwd")
            c.reply('257 "/"')
            c.serve_quit()

        peer, s = self.run_script(script, "-passive")
        s.do("get x.txt", r"^229 ")
        time.sleep(0.5)
        s.send("\x03")
        s.do("pwd", r'^257 "/"', timeout=10)  # long before the connect's own limit
        self.assertEqual(s.quit(), 0)
        self.assertNotIn("retr", [v for v, _ in peer.finish().commands])

    def test_without_the_setting_the_client_listens(self):
        def script(c):
            c.login()
            c.transfer("retr", b"by port")
            c.serve_quit()

        peer, s = self.run_script(script)
        s.do("get one.txt", r"^226 ")
        self.assertEqual([v for v, _ in self.quit_and_finish(peer, s).commands],
                         ["user", "pass", "port", "retr", "quit"])


if __name__ == "__main__":
    unittest.main()
