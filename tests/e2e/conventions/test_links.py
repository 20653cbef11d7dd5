"""What the programs' binaries hold: none of the tests' doubles (the fakes, scripted consoles,
networks and peers of the `*_testing` libraries) is linked into a program; and the layers
below them: the server holds nothing of the Archie client, whose search engine uses no part
of its text view."""
import fnmatch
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


def undefined_symbols(path):
    out = subprocess.run(["nm", "-C", "--undefined-only", path], capture_output=True, text=True,
                         check=True).stdout
    return {line.split(" U ", 1)[1] for line in out.splitlines() if " U " in line}


def archives(pattern):
    """The build's own libraries named like `pattern`, not those of a build tree made inside
    it (the package test configures one in package-tree/)."""
    found = []
    for root, dirs, files in os.walk(BUILD_DIR):
        dirs[:] = [d for d in dirs if not os.path.exists(os.path.join(root, d, "CMakeCache.txt"))]
        found += [os.path.join(root, f) for f in fnmatch.filter(files, pattern)]
    return sorted(found)


def library(name):
    """The build's lib<name>.a."""
    found = archives(f"lib{name}.a")
    if len(found) != 1:
        raise AssertionError(f"lib{name}.a: {found}")
    return found[0]


def testing_libraries():
    return archives("lib*_testing.a")


class NoTestingLibraryInAProgram(unittest.TestCase):
    def test_no_program_defines_a_symbol_of_a_testing_library(self):
        libraries = {os.path.basename(p): defined_symbols(p, True) for p in testing_libraries()}
        self.assertIn("libplatform_console_testing.a", libraries)  # the build has them
        for program in PROGRAMS:
            held = defined_symbols(program_path(program), False)
            for library, symbols in libraries.items():
                with self.subTest(program=program, library=library):
                    self.assertEqual(sorted(held & symbols)[:5], [])


class Layers(unittest.TestCase):
    ARCHIE = ["archie_engine", "archie_search", "archie_window", "archie_textview",
              "archie_textview_model"]

    def test_wellhead_holds_nothing_of_the_archie_client(self):
        held = defined_symbols(program_path("wellhead"), False)
        for name in self.ARCHIE:
            with self.subTest(library=name):
                self.assertEqual(sorted(held & defined_symbols(library(name), True))[:5], [])

    def test_the_search_engine_uses_no_part_of_the_text_view(self):
        wanted = undefined_symbols(library("archie_engine"))
        for name in ["archie_textview", "archie_textview_model"]:
            with self.subTest(library=name):
                self.assertEqual(sorted(wanted & defined_symbols(library(name), True))[:5], [])


if __name__ == "__main__":
    unittest.main()
