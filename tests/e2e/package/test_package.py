"""The Debian package as a user gets it: made by CPack from a Release tree built without
the tests, checked by lintian, installed with dpkg -i, used by an unprivileged user, and
removed again, leaving nothing behind."""
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import netns
from harness.driver import BUILD_DIR, SOURCE_DIR, Program

PACKAGE = "netsuite"
TREE = os.path.join(BUILD_DIR, "package-tree")  # kept between runs: rebuilt incrementally
PROGRAMS = ["knockle", "waystep", "tollan", "ferrix", "seekwell", "wellhead"]
CONTENTS = ([f"./usr/bin/{p}" for p in PROGRAMS] +
            [f"./usr/share/man/man1/{p}.1.gz" for p in PROGRAMS] +
            [f"./usr/share/doc/{PACKAGE}/{f}" for f in ("README.md", "copyright", "changelog.gz")] +
            ["./usr/share/terminfo/t/tollan", "./usr/share/applications/seekwell.desktop",
             "./usr/share/icons/hicolor/scalable/apps/seekwell.svg"] +
            [f"./usr/lib/systemd/system/{u}" for u in
             ("wellhead.service", "wellhead-harvest.service", "wellhead-harvest.timer")] +
            ["./etc/wellhead/sites"])
UNITS = "/usr/lib/systemd/system"


def run(*cmd, **kw):
    r = subprocess.run(list(cmd), capture_output=True, text=True, **kw)
    if r.returncode != 0:
        raise AssertionError(f"{' '.join(cmd)} failed ({r.returncode}):\n{r.stdout}\n{r.stderr}")
    return r.stdout


def has_symbols(path):
    return ".symtab" in run("readelf", "-S", "-W", path)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("cmake", "cpack", "lintian", "dpkg", "dpkg-deb", "readelf", "setcap",
                     "getcap", "infocmp", "setpriv", "systemd-analyze"):
            if shutil.which(tool) is None:
                raise AssertionError(f"{tool} is not installed (scripts/install-deps.sh)")
        # As README says a user makes it; the script prints the package's path.
        out = run(os.path.join(SOURCE_DIR, "scripts", "package.sh"), TREE)
        cls.deb = out.strip().splitlines()[-1]

    def test_a_tree_without_tests_needs_no_test_tools(self):
        with open(os.path.join(TREE, "CMakeCache.txt")) as f:
            cache = f.read()
        self.assertNotIn("GTest_DIR", cache)
        self.assertNotIn("Python3_EXECUTABLE", cache)

    def test_install_strip_leaves_no_symbols(self):
        with tempfile.TemporaryDirectory() as root:
            run("cmake", "--install", TREE, "--prefix", root, "--strip")
            for p in PROGRAMS:
                self.assertFalse(has_symbols(os.path.join(root, "bin", p)), p)

    def test_contents_and_lintian(self):
        listing = run("dpkg-deb", "-c", self.deb)
        paths = [line.split()[-1] for line in listing.splitlines()]
        for path in CONTENTS:
            self.assertIn(path, paths)
        with tempfile.TemporaryDirectory() as d:
            run("dpkg-deb", "-x", self.deb, d)
            for p in PROGRAMS:
                self.assertFalse(has_symbols(os.path.join(d, "usr", "bin", p)), p)
        r = subprocess.run(["lintian", "--fail-on", "error", self.deb], capture_output=True,
                           text=True)
        errors = [line for line in r.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual((r.returncode, errors), (0, []), r.stdout + r.stderr)

    def test_install_use_remove(self):
        self.assertTrue(netns.available(), "needs root and iproute2 (network namespaces)")
        installed = subprocess.run(["dpkg-query", "-W", "-f=${Status}", PACKAGE],
                                   capture_output=True, text=True).stdout
        self.assertNotIn("installed", installed.replace("not-installed", ""),
                         f"{PACKAGE} is installed on this machine already: remove it first")
        run("dpkg", "-i", self.deb)
        self.addCleanup(subprocess.run, ["dpkg", "--purge", PACKAGE], capture_output=True)
        caps = run("getcap", "/usr/bin/knockle", "/usr/bin/waystep")
        for program in ("knockle", "waystep"):
            self.assertIn(f"/usr/bin/{program} cap_net_raw=ep", caps)
        run("infocmp", "tollan")  # the compiled description is found without a TERMINFO
        with netns.Network() as net:
            solo = net.host("solo")
            net.hosts_file(solo, {})
            with Program(["/usr/bin/knockle", "127.0.0.1"], netns=solo.ns, user="nobody",
                         cwd="/") as prog:
                prog.expect(r"^127\.0\.0\.1 +id=    1 rtt = ")
                prog.send("\x1b")
                self.assertEqual(prog.wait(10), 0)
                self.assertEqual(prog.errors, "")
        self.assertEqual(run("/usr/bin/knockle", "--version").split()[0], "knockle")
        # The units name the installed program and are sound; the daily harvest is off until
        # the admin enables it, and with the sites file as shipped it has nothing to do.
        for unit in ("wellhead.service", "wellhead-harvest.service", "wellhead-harvest.timer"):
            with open(os.path.join(UNITS, unit)) as f:
                text = f.read()
            self.assertNotIn("/usr/local", text)
            r = subprocess.run(["systemd-analyze", "verify", "--man=no", os.path.join(UNITS, unit)],
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertFalse(os.path.lexists("/etc/systemd/system/timers.target.wants/wellhead-harvest.timer"))
        with tempfile.TemporaryDirectory() as d:
            r = subprocess.run(["/usr/bin/wellhead", "harvest", os.path.join(d, "index.db"),
                                "--sites", "/etc/wellhead/sites"], capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("names no sites", r.stderr)
        run("dpkg", "--purge", PACKAGE)
        for path in CONTENTS:
            self.assertFalse(os.path.lexists(path[1:]), f"{path} is left after removal")
        self.assertFalse(os.path.exists(f"/usr/share/doc/{PACKAGE}"))
        self.assertFalse(os.path.exists("/etc/wellhead"))


if __name__ == "__main__":
    unittest.main()
