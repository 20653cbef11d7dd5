"""knockle over IPv6 (ICMPv6 echo, RFC 4443) in namespaces of its own with fd00::/8
addresses, beside ping -6 over the same path: the same hosts answer, the same errors
come back, and knockle shows them in its own lines with the addresses in IPv6 form."""
import re
import unittest

from harness import netns
from harness.driver import Program
from harness.knockle_lines import answer, lines_after_trying
from harness.require import require

ESC = "\x1b"


@require(None if netns.ipv6_available() else "needs root, iproute2 and a kernel with IPv6")
class KnockleIpv6(unittest.TestCase):
    def setUp(self):
        self.net = netns.Network(ipv6=True)
        self.addCleanup(self.net.cleanup)

    def start(self, host, *args, **kw):
        prog = Program(["knockle", *args], netns=host.ns, **kw)
        self.addCleanup(prog.__exit__)
        return prog

    def stop(self, prog):
        prog.send(ESC)
        self.assertEqual(prog.wait(), 0, prog.errors)
        self.assertEqual(prog.errors, "")

    def ping6(self, host, target, count=2):
        """What ping -6 shows per answer: (from, what) with what "reply" or its error text."""
        r = host.run("ping", "-6", "-n", "-c", str(count), "-i", "0.2", "-W", "1", target,
                     check=False)
        seen = []
        for line in r.splitlines():
            m = re.match(r"\d+ bytes from (\S+): icmp_seq=", line)
            if m:
                seen.append((m.group(1), "reply"))
            m = re.match(r"From (\S+) icmp_seq=\d+ (.+)$", line)
            if m:
                seen.append((m.group(1), m.group(2)))
        return seen

    def test_answer_lines_from_the_hosts_ping_hears(self):
        client, r1, dest = self.net.line(["client", "r1", "dest"])
        solo = self.net.host("solo")
        for host, target, shown in ((solo, "::1", "::1"), (client, dest.address6, dest.address6),
                                    (client, f"[{dest.address6}]:7", dest.address6),
                                    (client, r1.address6, r1.address6)):
            with self.subTest(target=target):
                self.assertEqual(self.ping6(host, shown), [(shown, "reply")] * 2)
                prog = self.start(host, target, "-interval=0.2")
                prog.expect(f"^Trying {re.escape(shown)}\n")
                for seq in (1, 2, 3):
                    prog.expect(answer(shown, seq, 200) + "\n")
                self.stop(prog)
                got = lines_after_trying(prog.output)
                self.assertEqual(got[-2:], ["", ""])
                for seq, line in enumerate(got[:-2], start=1):
                    self.assertRegex(line, "^" + answer(shown, seq, 200) + "$")

    def test_a_link_local_host_with_its_zone(self):
        client, dest = self.net.line(["client", "dest"])
        dev, _ = self.link_local(client)
        _, address = self.link_local(dest)
        index = client.run("cat", f"/sys/class/net/{dev}/ifindex").strip()
        self.assertEqual(self.ping6(client, f"{address}%{dev}"), [(f"{address}%{dev}", "reply")] * 2)
        # By the interface's name or number, bare or in brackets; shown without the zone.
        for target in (f"{address}%{dev}", f"[{address}%{index}]:7"):
            with self.subTest(target=target):
                prog = self.start(client, target, "-interval=0.2")
                prog.expect(f"^Trying {re.escape(address)}\n")
                prog.expect(answer(address, 2, 200) + "\n")
                self.stop(prog)
        # Without a zone (or with one naming no interface) the address cannot be reached.
        prog = self.start(client, f"{address}%nosuch0")
        self.assertEqual(prog.wait(), 1)
        self.assertEqual(prog.output.split("\n")[1:], ["Trying 0.0.0.0", ""])

    def link_local(self, host):
        """The host's one link (its name) and its link-local address there."""
        out = host.run("ip", "-o", "-6", "addr", "show", "scope", "link")
        m = re.search(r"^\d+: ([^@\s]+)\S*\s+inet6 (fe80::[0-9a-f:]+)/64", out, re.M)
        self.assertIsNotNone(m, out)
        return m.group(1), m.group(2)

    def test_icmpv6_errors_as_icmp_lines_with_their_types(self):
        client, dest = self.net.line(["client", "dest"])
        # (what the destination rejects the echo requests with, ping -6's words for it,
        # the ICMPv6 type and code knockle shows)
        cases = (("admin-prohibited", "Destination unreachable: Administratively prohibited", 1, 1),
                 ("port-unreachable", "Destination unreachable: Port unreachable", 1, 4),
                 ("addr-unreachable", "Destination unreachable: Address unreachable", 1, 3))
        for reject, words, icmp_type, code in cases:
            with self.subTest(reject=reject):
                dest.nft(f"""table ip6 knockle {{
                  chain input {{
                    type filter hook input priority 0; policy accept;
                    icmpv6 type echo-request reject with icmpv6 type {reject}
                  }}
                }}""")
                try:
                    self.assertEqual(self.ping6(client, dest.address6), [(dest.address6, words)] * 2)
                    prog = self.start(client, dest.address6, "-interval=0.2")
                    line = ("ICMP " + re.escape(dest.address6.ljust(15) + "::".ljust(15)) +
                            f" {icmp_type} {code} " + r"[0-9A-F]{4} 0 0\n")
                    prog.expect(f"^Trying {re.escape(dest.address6)}\n")
                    prog.expect(f"^{line}{line}", timeout=10)
                    self.stop(prog)
                finally:
                    dest.run("nft", "delete", "table", "ip6", "knockle", check=False)
                got = lines_after_trying(prog.output)
                self.assertEqual(got[-2:], ["", ""])
                for shown in got[:-2]:
                    self.assertRegex(shown + "\n", "^" + line + "$")

    def test_names_with_inet6_and_unknown_names_in_the_resolvers_words(self):
        client, dest = self.net.line(["client", "dest"])
        self.net.hosts_file(client, {dest.address6: "dest6.test"})
        for args, env in ((["dest6.test", "-inet6"], None), (["dest6.test"], {"MODERN": "1"})):
            with self.subTest(args=args, env=env):
                prog = self.start(client, *args, "-interval=0.2", env=env)
                prog.expect(f"^Trying {re.escape(dest.address6)}\n")
                prog.expect(answer(dest.address6, 2, 200, precise=env is not None) + "\n")
                self.stop(prog)
        # Without it the name has no (IPv4) address; an unknown name fails as ping -6 says.
        r = client.run("sh", "-c", "ping -6 -c 1 nosuch6.test 2>&1", check=False)
        words = re.match(r"ping: nosuch6\.test: (.+)\n", r).group(1)
        for args in (["nosuch6.test", "-inet6"], ["dest6.test"]):
            with self.subTest(args=args):
                prog = self.start(client, *args)
                self.assertEqual(prog.wait(), 1)
                self.assertEqual(prog.output.split("\n")[1:], ["Trying 0.0.0.0", ""])
                name = args[0]
                if name == "nosuch6.test":
                    self.assertEqual(prog.errors, f"knockle: {name}: {words}\n")
                else:
                    self.assertRegex(prog.errors, f"^knockle: {re.escape(name)}: " + r"\w[^\n]*\n$")


if __name__ == "__main__":
    unittest.main()
