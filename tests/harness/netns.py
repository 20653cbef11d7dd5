"""Network topologies of our own, in network namespaces, for end-to-end tests.

Every namespace, link and hosts file belongs to one Network object and is
removed by cleanup(). Addresses come from 198.18.0.0/15 (the range set aside
for network tests), and with Network(ipv6=True) each link also gets a /64 of
fd00::/8 (unique local addresses); nothing here routes anywhere but between the
namespaces.

    net = Network()
    client, r1, dest = net.line(["client", "r1", "dest"])
    net.hosts_file(client, {dest.address: "dest.test"})
    Program(["knockle", dest.address], netns=client.ns)

IPv6 addresses are added with `nodad`: duplicate address detection would keep
them tentative (unusable) for a second or more after they are added.
"""
import contextlib
import ctypes
import itertools
import os
import shutil
import subprocess
import unittest

_counter = itertools.count(1)

# Where the root is not a mount point (a chroot of a plain folder), `ip netns exec` fails in
# its first step, `mount --make-rslave /`: it cannot keep the bind mounts of /etc/netns/NS/*
# from reaching the rest of the system. There a command enters only the network namespace.
NO_MOUNT_STEP = ("the root here is not a mount point, so a namespace cannot have hosts and "
                 "resolv.conf files of its own (ip netns exec: mount --make-rslave / fails); "
                 "bind-mount the chroot's folder onto itself (mount --bind DIR DIR) before "
                 "entering it to run this test")
_mount_step = None  # whether `ip netns exec` works here; found on the first use


def _mount_step_works(ns):
    global _mount_step
    if _mount_step is None:
        r = subprocess.run(["ip", "netns", "exec", ns, "true"], capture_output=True, text=True)
        if r.returncode == 0:
            _mount_step = True
        elif "make-rslave" in r.stderr and shutil.which("nsenter"):
            _mount_step = False
        else:
            raise RuntimeError(f"ip netns exec {ns} failed: {r.stderr.strip()}")
    return _mount_step


def command(ns, cmd):
    """cmd run inside namespace ns. The program is exec'ed, so its pid is the one started."""
    if _mount_step_works(ns):
        return ["ip", "netns", "exec", ns] + list(cmd)
    return ["nsenter", f"--net=/run/netns/{ns}", "--"] + list(cmd)


def sh(*cmd, check=True, input=None):
    r = subprocess.run(list(cmd), capture_output=True, text=True, input=input)
    if check and r.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} failed: {r.stderr.strip()}")
    return r.stdout


class Host:
    def __init__(self, net, name, ns):
        self.net = net
        self.name = name
        self.ns = ns
        self.addresses = []  # in the order the links were made
        self.addresses6 = []  # the same for IPv6 (Network(ipv6=True))

    @property
    def address(self):
        """The host's first address."""
        return self.addresses[0]

    @property
    def address6(self):
        """The host's first IPv6 address."""
        return self.addresses6[0]

    def add_address6(self, address, dev="lo"):
        """One more IPv6 address (a /128 on lo unless dev says otherwise), usable at once."""
        plen = "" if "/" in address else "/128"
        self.run("ip", "-6", "addr", "add", address + plen, "dev", dev, "nodad")

    def run(self, *cmd, check=True, input=None):
        return sh(*command(self.ns, cmd), check=check, input=input)

    def popen(self, cmd, **kw):
        return subprocess.Popen(command(self.ns, cmd), **kw)

    def sysctl(self, key, value):
        self.run("sysctl", "-qw", f"{key}={value}")

    def nft(self, ruleset):
        """Load an nftables ruleset into this host (nft -f -)."""
        self.run("nft", "-f", "-", input=ruleset)


def link_prefix6(n):
    """The IPv6 /64 of link n (fd00:0:n::/64)."""
    return f"fd00:0:{n:x}::"


class Network:
    def __init__(self, ipv6=False):
        self.ipv6 = ipv6
        self.tag = f"s{os.getpid() % 100000}n{next(_counter)}"
        self.hosts = []
        self._links = 0
        self._etc = []

    def host(self, name):
        """A new namespace; a name used before in this network gets a number added."""
        ns = f"{self.tag}-{name}"
        taken = {h.ns for h in self.hosts}
        n = 1
        while ns in taken:
            n += 1
            ns = f"{self.tag}-{name}{n}"
        sh("ip", "netns", "add", ns)
        h = Host(self, name, ns)
        self.hosts.append(h)
        h.run("ip", "link", "set", "lo", "up")
        # Linux rate-limits ICMP errors; traces and pings in tests need every answer.
        h.sysctl("net.ipv4.icmp_ratelimit", 0)
        h.sysctl("net.ipv4.icmp_echo_ignore_broadcasts", 0)
        if self.ipv6:
            h.sysctl("net.ipv6.conf.all.disable_ipv6", 0)
            h.sysctl("net.ipv6.conf.default.accept_dad", 0)
            h.sysctl("net.ipv6.icmp.ratelimit", 0)
        return h

    def link(self, a, b):
        """A point-to-point link a <-> b on its own /24; returns (addr_a, addr_b)."""
        self._links += 1
        n = self._links
        if n > 250:
            raise ValueError("too many links")
        va, vb = f"{self.tag}a{n}"[-15:], f"{self.tag}b{n}"[-15:]
        sh("ip", "link", "add", va, "type", "veth", "peer", "name", vb)
        sh("ip", "link", "set", va, "netns", a.ns)
        sh("ip", "link", "set", vb, "netns", b.ns)
        addr_a, addr_b = f"198.18.{n}.1", f"198.18.{n}.2"
        a.run("ip", "addr", "add", f"{addr_a}/24", "dev", va)
        b.run("ip", "addr", "add", f"{addr_b}/24", "dev", vb)
        if self.ipv6:
            prefix = link_prefix6(n)
            a.add_address6(f"{prefix}1/64", va)
            b.add_address6(f"{prefix}2/64", vb)
            a.addresses6.append(f"{prefix}1")
            b.addresses6.append(f"{prefix}2")
        a.run("ip", "link", "set", va, "up")
        b.run("ip", "link", "set", vb, "up")
        a.addresses.append(addr_a)
        b.addresses.append(addr_b)
        return addr_a, addr_b

    def line(self, names):
        """Hosts in a chain, each forwarding, with routes so that every host reaches every other.

        Each host's `address` is its address on the link towards the first host
        (the first host: its only address)."""
        hosts = [self.host(n) for n in names]
        links = []
        for a, b in zip(hosts, hosts[1:]):
            links.append(self.link(a, b))
        first = self._links - len(links) + 1  # the number of links[0]
        for h in hosts:
            h.sysctl("net.ipv4.ip_forward", 1)
            if self.ipv6:
                h.sysctl("net.ipv6.conf.all.forwarding", 1)
        # Host i: links[i-1] on its left (it holds .2), links[i] on its right (.1).
        for i, h in enumerate(hosts):
            if i > 0:
                left_gw = links[i - 1][0]
                for j in range(0, i - 1):
                    h.run("ip", "route", "add", f"198.18.{first + j}.0/24", "via", left_gw)
                    if self.ipv6:
                        h.run("ip", "-6", "route", "add", f"{link_prefix6(first + j)}/64",
                              "via", f"{link_prefix6(first + i - 1)}1")
            if i < len(hosts) - 1:
                right_gw = links[i][1]
                for j in range(i + 1, len(links)):
                    h.run("ip", "route", "add", f"198.18.{first + j}.0/24", "via", right_gw)
                    if self.ipv6:
                        h.run("ip", "-6", "route", "add", f"{link_prefix6(first + j)}/64",
                              "via", f"{link_prefix6(first + i)}2")
        # Put each host's left address first, so `address` is the one the first host sees.
        for i, h in enumerate(hosts):
            if i > 0:
                left = links[i - 1][1]
                h.addresses.remove(left)
                h.addresses.insert(0, left)
                if self.ipv6:
                    left6 = f"{link_prefix6(first + i - 1)}2"
                    h.addresses6.remove(left6)
                    h.addresses6.insert(0, left6)
        return hosts

    def hosts_file(self, host, entries):
        """/etc/netns/NS/hosts for a host: entries maps address -> name.

        Where those files cannot be bound in, a test that needs names is skipped; without
        entries nothing is lost, since a test host has no route to any name server."""
        if not _mount_step_works(host.ns):
            if entries:
                raise unittest.SkipTest(NO_MOUNT_STEP)
            return
        d = f"/etc/netns/{host.ns}"
        os.makedirs(d, exist_ok=True)
        self._etc.append(d)
        with open(os.path.join(d, "hosts"), "w") as f:
            f.write("127.0.0.1 localhost\n")
            for addr, name in entries.items():
                f.write(f"{addr} {name}\n")
        # No name server in a test host: lookups of unknown names fail at once, inside.
        with open(os.path.join(d, "resolv.conf"), "w") as f:
            f.write("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n")

    def cleanup(self):
        for h in self.hosts:
            sh("ip", "netns", "del", h.ns, check=False)
        for d in self._etc:
            shutil.rmtree(d, ignore_errors=True)
        self.hosts = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()
        return False


CLONE_NEWNET = 0x40000000


@contextlib.contextmanager
def entered(ns):
    """The calling thread inside the namespace (by its name) for the block: sockets it
    makes meanwhile belong to that namespace and stay there."""
    libc = ctypes.CDLL(None, use_errno=True)
    with open("/proc/thread-self/ns/net") as own, open(f"/run/netns/{ns}") as target:
        if libc.setns(target.fileno(), CLONE_NEWNET) != 0:
            raise OSError(ctypes.get_errno(), f"setns into {ns}")
        try:
            yield
        finally:
            libc.setns(own.fileno(), CLONE_NEWNET)


def available():
    """Whether this machine lets us make namespaces (root and iproute2)."""
    return os.geteuid() == 0 and shutil.which("ip") is not None


def kernel_has_ipv6():
    """Whether the kernel here speaks IPv6 at all (a kernel or container may leave it out)."""
    return os.path.exists("/proc/sys/net/ipv6")


def ipv6_available():
    """Namespaces (available()) with IPv6 in them."""
    return available() and kernel_has_ipv6()
