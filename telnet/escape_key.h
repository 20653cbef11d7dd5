#pragma once
// The key of the "escape" setting.
#include <cstdint>

#include "netlib/text.h"

constexpr uint8_t kDefaultEscapeKey = 29;  // Ctrl+]

// "^" and a character is that control key (^] is 29, ^a and ^A are 1, ^? is
// 127); one character is that key itself. Empty or any other text is Ctrl+]:
// whoever asked for a way out gets one.
uint8_t EscapeKey(const Text& value);
