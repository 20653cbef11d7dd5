#include "ftp/command_loop.h"

const char kCommandTable[] =
    "dir ls cat more get put mget mput asc bin cd cdup pwd md rd del ren abor reset stat "
    "lcd lmd ldir site quote user verbose prompt debug help log quit @ !";

uint16_t LookupCommand(const Text& word) {
  Text rest = kCommandTable;
  for (uint16_t n = 1;; ++n) {
    Text candidate = SplitFirstWord(rest);
    if (candidate.empty()) return 0;
    if (candidate == word) return n;
  }
}

Text NthCommandWord(uint16_t n) {
  Text rest = kCommandTable;
  Text word;
  for (uint16_t i = 0; i < n; ++i) word = SplitFirstWord(rest);
  return n == 0 ? Text() : word;
}
