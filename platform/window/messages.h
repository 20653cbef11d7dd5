#pragma once
// Window messages, styles and the message record of the window layer.
#include <cstdint>

namespace win {

using HWND = uintptr_t;  // 0 = no window; the same type as winsock::HWND

constexpr unsigned WM_SIZE = 0x0005, WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D,
                   WM_KEYDOWN = 0x0100, WM_COMMAND = 0x0111, WM_TIMER = 0x0113,
                   WM_LBUTTONDOWN = 0x0201, WM_RBUTTONDOWN = 0x0204, WM_USER = 0x0400;
// Buttons in this window-system version.
constexpr unsigned BM_GETCHECK = WM_USER + 0, BM_SETCHECK = WM_USER + 1;

constexpr uint32_t WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_BORDER = 0x00800000,
                   WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000, WS_TABSTOP = 0x00010000,
                   WS_GROUP = 0x00020000;

// Virtual key codes the text view looks at.
constexpr unsigned VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
                   VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
                   VK_INSERT = 0x2D;

struct Message {
  unsigned message = 0;
  uintptr_t wParam = 0;
  uintptr_t lParam = 0;
};

constexpr uint16_t LoWord(uintptr_t v) { return uint16_t(v & 0xFFFF); }
constexpr uint16_t HiWord(uintptr_t v) { return uint16_t((v >> 16) & 0xFFFF); }
constexpr uintptr_t MakeLong(uint16_t lo, uint16_t hi) { return uintptr_t(lo) | (uintptr_t(hi) << 16); }

}  // namespace win
