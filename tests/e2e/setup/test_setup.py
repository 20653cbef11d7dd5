"""The set-up scripts: what try.sh and the full build install and build, seen through a
dpkg-query and a cmake that only note what they are asked (nothing is installed or built)."""
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

from harness.driver import SOURCE_DIR

PROGRAMS = {"knockle", "waystep", "tollan", "ferrix", "seekwell", "wellhead"}

# Every package is there; the names asked for are noted.
DPKG_QUERY = """#!/bin/sh
for last; do :; done
echo "$last" >> "$NOTES/packages"
printf 'install ok installed'
"""

# Notes each call; a configure writes the cache entries it was given, as cmake does.
CMAKE = """#!/bin/sh
echo "$*" >> "$NOTES/cmake"
case "$1" in
  --build) echo "ninja: no work to do." ;;
  -S)
    dir=$4; mkdir -p "$dir"; : > "$dir/build.ninja"; : > "$dir/CMakeCache.txt"
    for arg; do
      case "$arg" in
        -DCMAKE_BUILD_TYPE=*) echo "CMAKE_BUILD_TYPE:STRING=${arg#*=}" >> "$dir/CMakeCache.txt" ;;
        -DBUILD_TESTING=*) echo "BUILD_TESTING:BOOL=${arg#*=}" >> "$dir/CMakeCache.txt" ;;
      esac
    done ;;
esac
"""


def packages(path):
    names = set()
    with open(path) as f:
        for line in f:
            names.update(line.split("#", 1)[0].split())
    return names


class Setup(unittest.TestCase):
    def setUp(self):
        base = tempfile.mkdtemp(prefix="setup-")
        self.addCleanup(shutil.rmtree, base)
        self.top = os.path.join(base, "top")
        shutil.copytree(os.path.join(SOURCE_DIR, "scripts"), os.path.join(self.top, "scripts"))
        self.notes = os.path.join(base, "notes")
        shims = os.path.join(base, "shims")
        os.makedirs(self.notes)
        os.makedirs(shims)
        for name, text in (("dpkg-query", DPKG_QUERY), ("cmake", CMAKE)):
            path = os.path.join(shims, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        # The program try.sh runs once it is built.
        os.makedirs(os.path.join(self.top, "build", "bin"))
        knockle = os.path.join(self.top, "build", "bin", "knockle")
        with open(knockle, "w") as f:
            f.write('#!/bin/sh\necho "knockle $*"\n')
        os.chmod(knockle, 0o755)
        self.env = dict(os.environ, PATH=shims + os.pathsep + os.environ["PATH"],
                        NOTES=self.notes)

    def run_script(self, *argv):
        r = subprocess.run([os.path.join(self.top, "scripts", argv[0]), *argv[1:]],
                           capture_output=True, text=True, env=self.env, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout

    def take_notes(self, name):
        path = os.path.join(self.notes, name)
        if not os.path.exists(path):
            return []
        with open(path) as f:
            lines = f.read().splitlines()
        os.remove(path)
        return lines

    def test_try_installs_and_builds_the_programs_only_and_a_full_build_adds_the_rest(self):
        lists = os.path.join(SOURCE_DIR, "scripts", "packages")
        build = packages(os.path.join(lists, "build.txt"))
        every = set().union(*(packages(p) for p in glob.glob(os.path.join(lists, "*.txt"))))
        self.assertIn("g++", build)

        self.assertEqual(self.run_script("try.sh", "knockle", "127.0.0.1"), "knockle 127.0.0.1\n")
        self.assertEqual(set(self.take_notes("packages")), build)
        configure, *builds = self.take_notes("cmake")
        self.assertIn("-DBUILD_TESTING=OFF", configure.split())
        self.assertIn("-DCMAKE_BUILD_TYPE=Release", configure.split())
        for line in builds:
            targets = line.split("--target", 1)[1].split("--", 1)[0].split()
            self.assertTrue(PROGRAMS <= set(targets), line)
            self.assertFalse({t for t in targets if t.endswith("_test")}, line)

        # The full Release build, as the benchmarks use it: every list, and the tests back on.
        self.run_script("build.sh", "release")
        self.assertEqual(set(self.take_notes("packages")), every)
        configure, *builds = self.take_notes("cmake")
        self.assertIn("-DBUILD_TESTING=ON", configure.split())
        self.assertFalse([line for line in builds if "--target" in line])

        # try.sh again: that tree keeps its tests.
        self.run_script("try.sh", "knockle", "127.0.0.1")
        self.assertFalse([line for line in self.take_notes("cmake") if line.startswith("-S")])


if __name__ == "__main__":
    unittest.main()
