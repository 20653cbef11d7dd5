"""waystep over IPv6, through a line of namespaces (client, three routers, destination)
that each also have an fd00::/8 address on every link, checked against traceroute -6
over the same path: the same gateways hop by hop, in waystep's own lines."""
import ipaddress
import unittest

from harness import netns
from harness.driver import Program
from harness.require import require
from harness.waystep_lines import lines_after_banner


def silence_icmpv6(host):
    """Drop the ICMPv6 errors the host sends (neighbour discovery still works)."""
    host.nft("table ip6 waystep_silent {\n"
             " chain out { type filter hook output priority 0; policy accept;"
             " icmpv6 type { time-exceeded, destination-unreachable } drop; }\n}\n")


@require(None if netns.ipv6_available() else "needs root, iproute2 and a kernel with IPv6")
class WaystepIpv6(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.net = netns.Network(ipv6=True)
        try:
            cls.client, cls.r1, cls.r2, cls.r3, cls.dest = cls.net.line(
                ["client", "r1", "r2", "r3", "dest"])
            cls.path = [cls.r1, cls.r2, cls.r3, cls.dest]
        except BaseException:
            cls.net.cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.net.cleanup()

    def trace(self, *args, env=None):
        """Runs waystep in the client; returns (lines after the banner, exit code)."""
        with Program(["waystep", *args], netns=self.client.ns, env=env) as p:
            code = p.wait(30)
            return lines_after_banner(p.output), code, p.errors

    def traceroute(self, *args):
        """The gateways traceroute -6 lists, hop by hop (numeric, one probe per hop)."""
        out = self.client.run("traceroute", "-6", "-n", "-q", "1", "-w", "2", *args,
                              self.dest.address6)
        hops = []
        for line in out.splitlines()[1:]:
            fields = line.split()
            hops.append(fields[1] if len(fields) > 1 and fields[1] != "*" else None)
        return hops

    def hop(self, n, address, name=None):
        return f"{n:2d}. " + address.ljust(15) + (name.ljust(30) if name else "") + "(T ms)"

    def test_udp_probes_find_the_gateways_traceroute_finds(self):
        expected = self.traceroute()
        self.assertEqual(expected, [h.address6 for h in self.path])
        lines, code, errors = self.trace(self.dest.address6, "2", "-noid")
        self.assertEqual(code, 0, errors)
        self.assertEqual(lines, ["attached", f"Trying {self.dest.address6}"] +
                         [self.hop(n, a) for n, a in enumerate(expected, 1)] +
                         ["", "Waystep finished - Port unreachable"])

    def test_ping_mode_uses_icmpv6_echo_as_traceroute_does(self):
        expected = self.traceroute("-I")
        self.assertEqual(expected, [h.address6 for h in self.path])
        # The host text's own forms: brackets and a port (ignored), a longer spelling.
        spelled = ipaddress.IPv6Address(self.dest.address6).exploded.upper()
        for host in (self.dest.address6, f"[{self.dest.address6}]:80", spelled):
            with self.subTest(host=host):
                lines, code, errors = self.trace(host, "2", "-ping", "-noid")
                self.assertEqual(code, 0, errors)
                self.assertEqual(lines, ["attached", f"Trying {self.dest.address6}"] +
                                 [self.hop(n, a) for n, a in enumerate(expected, 1)] +
                                 ["", "Waystep finished"])

    def test_a_silent_router_shows_stars_as_in_traceroute(self):
        silence_icmpv6(self.r2)
        try:
            expected = self.traceroute()
            lines, _, _ = self.trace(self.dest.address6, "1", "-noid")
        finally:
            self.r2.run("nft", "delete", "table", "ip6", "waystep_silent", check=False)
        self.assertEqual(expected, [self.r1.address6, None, self.r3.address6, self.dest.address6])
        self.assertEqual(lines[2:], [self.hop(1, self.r1.address6), " 2. ***",
                                     self.hop(3, self.r3.address6),
                                     self.hop(4, self.dest.address6), "",
                                     "Waystep finished - Port unreachable"])

    def test_names_resolve_to_ipv6_with_inet6_only(self):
        self.net.hosts_file(self.client, {self.r1.address6: "r1.test",
                                          self.dest.address6: "dest6.test"})
        lines, code, errors = self.trace("dest6.test", "1", "-inet6")
        self.assertEqual(code, 0, errors)
        self.assertEqual(lines, ["attached", f"Trying {self.dest.address6}",
                                 self.hop(1, self.r1.address6, "r1.test"),
                                 self.hop(2, self.r2.address6), self.hop(3, self.r3.address6),
                                 self.hop(4, self.dest.address6, "dest6.test"), "",
                                 "Waystep finished - Port unreachable"])
        # MODERN switches it on too; without either a name is looked up for IPv4 only, and
        # one with no IPv4 address is unknown in the resolver's words, as getent says.
        lines, code, _ = self.trace("dest6.test", "1", "-noid", env={"MODERN": "1"})
        self.assertEqual(code, 0)
        self.assertEqual(lines[1], f"Trying {self.dest.address6}")
        lines, code, errors = self.trace("dest6.test", "1")
        self.assertEqual((lines, code), (["attached"], 1))
        self.assertRegex(errors, r"^waystep: dest6\.test: \w[^\n]*\n$")


if __name__ == "__main__":
    unittest.main()
