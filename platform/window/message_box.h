#pragma once
// Message boxes, the warning beep and the clipboard.
#include <cstddef>

#include "platform/window/messages.h"

namespace win {

constexpr unsigned MB_OK = 0x0000, MB_ICONEXCLAMATION = 0x0030;
constexpr int IDOK = 1;

// A modal box with the text, the caption and an OK button; returns IDOK.
int MessageBox(HWND owner, const char* text, const char* caption, unsigned type);
void MessageBeep(unsigned type);

// Puts plain text on the clipboard; false when that cannot be done.
bool SetClipboardText(const char* text, size_t length);

}  // namespace win
