#pragma once
// Names of every shape the pattern tests try: cases, digits, punctuation RE2 treats
// specially, UTF-8 and a Latin-1 byte, the characters that fold beyond ASCII.
#include <string>
#include <vector>

inline const std::vector<std::string> kNames = {
    "gcc-2.5.8.tar.gz", "GCC-notes", "emacs-19.34.tar.gz", "README", "readme.txt", "ab", "b",
    "foobaz7", "barbaz", "xbarbaz12", "perl-5.004_04.tar.gz", "a1234567.tar", "1234567.tar",
    "x11r6", "Makefile", "k", "KELVIN", "s.c", "it's", "caf\xc3\xa9", "caf\xc3\x89.txt",
    "na\xefve", "[brackets]", "a{2}b", "back\\slash", "tab-\x7f", "...", "-", "^caret$",
    "zzz", "word boundary", "under_score", "UPPER.TXT", "mixed-Case-123"};
