/*
 * Decides by length first; a caret pair is folded to upper case, then less '@': ^] is 93 - 64 =
 * 29.
 */
#include "telnet/escape_key.h"

uint8_t EscapeKey(const Text& value) {
  if (value.size() == 1) return uint8_t(value[0]);
  if (value.size() != 2 || value[0] != '^') return kDefaultEscapeKey;
  uint8_t c = uint8_t(value[1]);
  if (c == '?') return 127;
  if (c >= 'a' && c <= 'z') c = uint8_t(c - 'a' + 'A');
  if (c >= '@' && c <= '_') return uint8_t(c - '@');
  return kDefaultEscapeKey;
}
