#include "telnet/relay.h"

#include <algorithm>
#include <cstring>

#include "telnet/control_sequence.h"
#include "telnet/negotiation.h"

namespace {
constexpr uint8_t kNul = 0, kBel = 7, kBs = 8, kTab = 9, kLf = 10, kCr = 13, kDel = 127;
// A key may add two bytes (CR LF, NUL and a key); keys beyond wait for the next turn.
constexpr std::size_t kKeyRoom = kMaxTextLength - 1;
}  // namespace

uint16_t PrintableRunLength(const Text& text) {
  // Eight bytes at a time while none of them is below 32 (its top bit set in
  // w - 32 and not in w) or 255 (a zero byte in ~w).
  constexpr uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;
  const char* p = text.data();
  const char* end = p + text.size();
  for (; end - p >= 8; p += 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if ((((w - kOnes * 32) & ~w) | ((~w - kOnes) & w)) & kTops) break;
  }
  for (; p < end; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32 || c == kIac) break;
  }
  return static_cast<uint16_t>(1 + (p - text.data()));
}

namespace {

// A host that stops in the middle of a command or sequence must not hold the
// escape key back: while the rest is awaited, keys are read, and all but that
// one are kept for the next turn.
void WatchForEscape(TelnetSession& s) {
  while (!s.escaped && s.heldKeys.size() < kMaxTextLength && s.crt->KeyPressed()) {
    uint8_t key = s.crt->ReadKey();
    if (key == s.escapeKey) {
      s.escaped = true;
    } else {
      s.heldKeys += static_cast<char>(key);
    }
  }
}

bool KeyWaiting(TelnetSession& s) { return !s.heldKeys.empty() || s.crt->KeyPressed(); }

uint8_t NextKey(TelnetSession& s) {
  if (s.heldKeys.empty()) return s.crt->ReadKey();
  uint8_t key = static_cast<uint8_t>(s.heldKeys[0]);
  s.heldKeys.erase(0, 1);
  return key;
}

}  // namespace

uint8_t NextByte(TelnetSession& s) {
  while (s.pending.empty()) {
    s.link->Take(s.pending);
    if (s.pending.empty() && s.link->IsFinished()) {
      s.streamEnded = true;
      return kNul;
    }
    if (s.pending.empty() && s.escapeKey >= 0) {
      WatchForEscape(s);
      if (s.escaped) {
        s.streamEnded = true;
        return kNul;
      }
    }
  }
  uint8_t byte = static_cast<uint8_t>(s.pending[0]);
  s.pending.erase(0, 1);
  return byte;
}

void NextPiece(TelnetSession& s) {
  s.piece.clear();
  if (s.pending.empty()) s.link->Take(s.pending);
  if (s.pending.empty()) return;
  uint16_t n = PrintableRunLength(s.pending);
  std::size_t take = n == 1 ? 1 : n - 1;
  s.piece.assign(s.pending, 0, take);
  s.pending.erase(0, take);
}

void FlushScreen(TelnetSession& s) {
  if (s.screenBuf.empty()) return;
  s.crt->Write(s.screenBuf);
  s.screenBuf.clear();
}

void QueueScreen(TelnetSession& s, const Text& text) {
  std::size_t k = std::min(text.size(), kMaxTextLength - s.screenBuf.size());
  s.screenBuf.append(text, 0, k);
  if (s.screenBuf.size() == kMaxTextLength) {
    FlushScreen(s);
    s.screenBuf.assign(text, k);
  }
}

void TreatKey(TelnetSession& s) {
  if (!s.pcKeys) {
    if (s.ch == kBs) {
      s.ch = kDel;
    } else if (s.ch == kDel) {
      s.ch = kBs;
    }
  }
  if (s.ch == kNul) {
    if (!s.pcKeys) return;
    s.ch = NextKey(s);
    if (s.ch == kNul) {
      s.quit = true;
    } else {
      s.keyBuf += static_cast<char>(kNul);
      s.keyBuf += static_cast<char>(s.ch);
    }
    return;
  }
  s.keyBuf += static_cast<char>(s.ch);
  if (s.localEcho && s.ch == kCr) s.keyBuf += static_cast<char>(kLf);
}

void RelayKeys(TelnetSession& s) {
  if (!KeyWaiting(s)) return;
  s.crt->ShowCursor(false);
  // Every waiting key is treated, also those after the NUL NUL that sets quit.
  while (s.keyBuf.size() < kKeyRoom && KeyWaiting(s)) {
    s.ch = NextKey(s);
    if (s.ch == s.escapeKey) {
      s.escaped = true;  // the keys before it still go out
      break;
    }
    TreatKey(s);
  }
  if (!s.keyBuf.empty()) {
    if (s.localEcho) {
      FlushScreen(s);  // the host's text first, then what was typed after it
      s.crt->Write(s.keyBuf);
    }
    s.link->Send(s.keyBuf);
    s.keyBuf.clear();
  }
  s.crt->ShowCursor(true);
}

void ShowReceived(TelnetSession& s) {
  NextPiece(s);
  if (s.piece.empty()) {
    if (!s.screenBuf.empty()) {
      s.crt->ShowCursor(false);
      FlushScreen(s);
      s.crt->ShowCursor(true);
    }
    return;
  }
  s.crt->ShowCursor(false);
  switch (static_cast<uint8_t>(s.piece[0])) {
    case kEsc:
      FlushScreen(s);
      s.ch = NextByte(s);
      if (s.streamEnded) break;
      if (s.ch == '[') {
        HandleControlSequence(s);
      } else {
        s.crt->Write("<esc>");
        s.crt->WriteChar(s.ch);
      }
      break;
    case kIac:
      FlushScreen(s);
      HandleCommand(s);
      break;
    case kBel:
      s.crt->WriteChar(kBel);
      break;
    case kNul:
      break;
    case kTab: {
      FlushScreen(s);
      int n = 8 - (s.crt->WhereX() - 1) % 8;
      QueueScreen(s, Text(n, ' '));
      break;
    }
    default:
      QueueScreen(s, s.piece);
  }
  s.crt->ShowCursor(true);
}

bool SessionGoesOn(TelnetSession& s) {
  if (s.quit || s.streamEnded || s.escaped) return false;
  // Bytes in hand first: testing the connection yields, and a turn that has
  // work must not spend the progress it made on an extra yield.
  return !s.pending.empty() || s.link->Waiting() > 0 || s.link->IsOpen();
}

void RelayTurn(TelnetSession& s) {
  RelayKeys(s);
  ShowReceived(s);
}

namespace {

// The user ended the session: what the host had sent is shown as it is.
void ShowRemainder(TelnetSession& s) {
  FlushScreen(s);
  s.crt->Write(s.pending);
  s.pending.clear();
  while (s.link->Waiting() > 0) {
    s.link->Take(s.pending);
    s.crt->Write(s.pending);
    s.pending.clear();
  }
}

}  // namespace

void RelayUntilEnd(TelnetSession& s) {
  s.quit = false;
  s.keyBuf.clear();
  s.crt->ShowCursor(true);
  while (SessionGoesOn(s)) RelayTurn(s);
  if (s.quit && s.link->IsOpen()) {
    ShowRemainder(s);
  } else {
    FlushScreen(s);  // text the host sent just before it closed
  }
  s.crt->Flush();
}
