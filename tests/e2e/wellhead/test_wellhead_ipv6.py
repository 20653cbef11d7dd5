"""wellhead serve over IPv6, in a namespace of the test's own: [::] serves IPv4 and IPv6
clients on one port, [addr] only that address, the per-address limits take an IPv6 client
by its /64, and a server on every address answers from the one it was asked on."""
import os
import shutil
import socket
import subprocess
import tempfile
import unittest

from harness import netns
from harness.wellhead_server import (ArdpClient, WellheadServer, build_index, header,
                                     parse_header, parse_links, request_text, wellhead_path)

HOST = "ftp.six.test"


@unittest.skipUnless(netns.ipv6_available(), "needs root, iproute2 and a kernel with IPv6")
class WellheadIpv6Test(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="wellhead-ipv6-")
        listing = os.path.join(cls.tmp, "ls-lR")
        with open(listing, "w") as f:
            f.write("/pub:\n")
            for i in range(50):
                f.write(f"-rw-r--r-- 1 ftp ftp {100 + i} Mar  4  1993 file{i:02}.tar\n")
        cls.index = os.path.join(cls.tmp, "index.db")
        build_index(cls.index, ["--host", HOST, listing])
        cls.net = netns.Network(ipv6=True)
        cls.host = cls.net.host("six")
        # Three hosts' worth of addresses: two in one /64, one in the /64 beside it.
        cls.same = ["fd00:64:0:1::1", "fd00:64:0:1::2"]
        cls.beside = "fd00:64:0:2::1"
        for address in cls.same + [cls.beside]:
            cls.host.add_address6(address)
        for address in ("127.0.0.2", "127.0.0.3"):
            cls.host.run("ip", "addr", "add", f"{address}/8", "dev", "lo")

    @classmethod
    def tearDownClass(cls):
        cls.net.cleanup()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def server(self, address, *args):
        server = WellheadServer(self.index, list(args), address=address, netns=self.host.ns)
        self.addCleanup(server.stop)
        return server

    def client(self, server, bind):
        with netns.entered(self.host.ns):
            c = ArdpClient(server.port, bind)
        self.addCleanup(c.close)
        return c

    def test_unspecified_address_serves_both_families_on_one_port(self):
        server = self.server("[::]")
        self.assertRegex(server.lines[0], r" on \[::\]:\d+$")
        for bind, shown in (("127.0.0.1", r"127\.0\.0\.1"), ("::1", r"\[::1\]"),
                            (self.beside, r"\[fd00:64:0:2::1\]")):
            with self.subTest(client=bind):
                c = self.client(server, bind)
                links = parse_links(c.query("file07.tar"))
                self.assertEqual(links, [(HOST, "/pub/file07.tar", "107", "-rw-r--r--",
                                          "19930304000000Z")])
                # An IPv4 client is logged as one, not as its mapped IPv6 address.
                port = c.sock.getsockname()[1]
                server.wait_line(rf'^query {shown}:{port} = "file07\.tar" hits 1 ')

    def test_one_ipv6_address_serves_only_that_address(self):
        server = self.server("[::1]")
        self.assertRegex(server.lines[0], r" on \[::1\]:\d+$")
        self.assertEqual(len(parse_links(self.client(server, "::1").query("file1", "S"))), 10)
        # The port is not open on the host's IPv4 loopback.
        with netns.entered(self.host.ns):
            probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(probe.close)
        probe.bind(("127.0.0.1", 0))
        probe.connect(("127.0.0.1", server.port))
        probe.send(header(1, 1, 1, 0) + request_text("file1", "S"))
        probe.settimeout(2)
        with self.assertRaises(ConnectionRefusedError):
            probe.recv(2000)

    def test_addresses_of_one_slash64_share_one_clients_connections(self):
        # One connection per client: a second client's request half makes the server forget
        # the first client's only when both count as one client.
        server = self.server("[::]", "--client-connections", "1")
        body = request_text("file2", "S")
        halves = [body[:40], body[40:]]
        for first, second, answered in ((self.same[0], self.same[1], False),
                                        (self.same[0], self.beside, True),
                                        ("127.0.0.2", "127.0.0.3", True)):
            with self.subTest(first=first, second=second):
                a, b = self.client(server, first), self.client(server, second)
                a.send(header(0x51, 1, 0, 0) + halves[0])
                b.send(header(0x52, 1, 0, 0) + halves[0])
                a.send(header(0x51, 2, 2, 0) + halves[1])
                got = [d for d in a.receive_all(0.5) if parse_header(d)[2] != 0]
                self.assertEqual(bool(got), answered)

    def test_each_reply_comes_from_the_address_the_client_asked(self):
        # The client's socket is connected to that address: a reply from another of the
        # host's addresses never reaches it.
        for listen, bind, to in (("0.0.0.0", "127.0.0.2", "127.0.0.3"),
                                 ("[::]", "127.0.0.2", "127.0.0.3"),
                                 ("[::]", self.same[0], self.beside)):
            with self.subTest(listen=listen, to=to):
                server = self.server(listen)
                c = self.client(server, bind)
                c.sock.connect((to, server.port))
                self.assertEqual(len(parse_links(c.query("file1", "S", timeout=5))), 10)

    def test_listen_addresses_it_cannot_take(self):
        def run(listen):
            return subprocess.run(netns.command(self.host.ns, [wellhead_path(), "serve", self.index,
                                                               "--listen", listen]),
                                  capture_output=True, text=True, timeout=30)
        for listen in ("::1:1525", "[::1]", "[::1]:", "[::1]:65536", "[fe80::1%lo]:1525",
                       "[::ffff:127.0.0.1]:1525", "[127.0.0.1]:1525", "[::1:1525"):
            with self.subTest(listen=listen):
                r = run(listen)
                self.assertEqual(r.returncode, 64, r.stderr)
                self.assertIn(f"not ADDR:PORT: {listen}", r.stderr)
        # An address of no interface here.
        r = run("[fd00:99::1]:1525")
        self.assertEqual(r.returncode, 5)
        self.assertIn("cannot listen on [fd00:99::1]:1525: Cannot assign requested address",
                      r.stderr)
