"""What the programs' binaries hold: none of the tests' doubles (the fakes, scripted consoles,
networks and peers of the `*_testing` libraries) is linked into a program."""
import glob
import os
import subprocess
import unittest

from harness.driver import BUILD_DIR, program_path

PROGRAMS = ["knockle", "waystep", "tollan", "ferrix", "seekwell", "wellhead"]
STRONG = set("TDBR")  # code and data a library defines; weak and inline copies are shared


def defined_symbols(path, strong_only):
    out = subprocess.run(["nm", "-C", "--defined-only", path], capture_output=True, text=True,
                         check=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and (not strong_only or parts[1] in STRONG):
            names.add(parts[2])
    return names


def testing_libraries():
    return sorted(glob.glob(os.path.join(BUILD_DIR, "**", "lib*_testing.a"), recursive=True))


class NoTestingLibraryInAProgram(unittest.TestCase):
    def test_no_program_defines_a_symbol_of_a_testing_library(self):
        libraries = {os.path.basename(p): defined_symbols(p, True) for p in testing_libraries()}
        self.assertIn("libplatform_console_testing.a", libraries)  # the build has them
        for program in PROGRAMS:
            held = defined_symbols(program_path(program), False)
            for library, symbols in libraries.items():
                with self.subTest(program=program, library=library):
                    self.assertEqual(sorted(held & symbols)[:5], [])


if __name__ == "__main__":
    unittest.main()
