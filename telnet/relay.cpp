#include "telnet/relay.h"

#include <algorithm>
#include <cstring>

#include "telnet/control_sequence.h"
#include "telnet/local_prompt.h"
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

void TakeFromHost(TelnetClient& c) {
  c.net.TakePending(c.s.pending, c.s.connection);
  c.s.bytesReceived += c.s.pending.size();
}

void SendToHost(TelnetClient& c, const Text& bytes) {
  c.net.SendText(bytes, kNormalData, c.s.connection);
  c.s.bytesSent += bytes.size();
}

namespace {

// The escape key with escapePrompt: true when the prompt ended the session.
bool PromptEndsSession(TelnetClient& c) {
  switch (RunLocalPrompt(c)) {
    case PromptAction::kQuit:
      c.s.escaped = true;
      return true;
    case PromptAction::kClose:
      c.s.closed = true;
      return true;
    default:
      return false;
  }
}

// A host that stops in the middle of a command or sequence must not hold the
// escape key back: while the rest is awaited, keys are read, and all but that
// one are kept for the next turn.
void WatchForEscape(TelnetClient& c) {
  TelnetSession& s = c.s;
  while (!s.escaped && !s.closed && s.heldKeys.size() < kMaxTextLength && c.crt.KeyPressed()) {
    uint8_t key = c.crt.ReadKey();
    if (key == s.escapeKey) {
      if (!s.escapePrompt) {
        s.escaped = true;
      } else {
        PromptEndsSession(c);
      }
    } else {
      s.heldKeys += static_cast<char>(key);
    }
  }
}

bool KeyWaiting(TelnetClient& c) { return !c.s.heldKeys.empty() || c.crt.KeyPressed(); }

uint8_t NextKey(TelnetClient& c) {
  TelnetSession& s = c.s;
  if (s.heldKeys.empty()) return c.crt.ReadKey();
  uint8_t key = static_cast<uint8_t>(s.heldKeys[0]);
  s.heldKeys.erase(0, 1);
  return key;
}

}  // namespace

uint8_t NextByte(TelnetClient& c) {
  TelnetSession& s = c.s;
  while (s.pending.empty()) {
    TakeFromHost(c);
    if (s.pending.empty() && c.net.IsFinished(s.connection)) {
      s.streamEnded = true;
      return kNul;
    }
    if (s.pending.empty() && s.escapeKey >= 0) {
      WatchForEscape(c);
      if (s.escaped || s.closed) {
        s.streamEnded = true;
        return kNul;
      }
    }
  }
  uint8_t byte = static_cast<uint8_t>(s.pending[0]);
  s.pending.erase(0, 1);
  return byte;
}

void NextPiece(TelnetClient& c) {
  TelnetSession& s = c.s;
  s.piece.clear();
  if (s.pending.empty()) TakeFromHost(c);
  if (s.pending.empty()) return;
  uint16_t n = PrintableRunLength(s.pending);
  std::size_t take = n == 1 ? 1 : n - 1;
  s.piece.assign(s.pending, 0, take);
  s.pending.erase(0, take);
}

void FlushScreen(TelnetClient& c) {
  TelnetSession& s = c.s;
  if (s.screenBuf.empty()) return;
  c.crt.Write(s.screenBuf);
  s.screenBuf.clear();
}

void QueueScreen(TelnetClient& c, const Text& text) {
  TelnetSession& s = c.s;
  std::size_t k = std::min(text.size(), kMaxTextLength - s.screenBuf.size());
  s.screenBuf.append(text, 0, k);
  if (s.screenBuf.size() == kMaxTextLength) {
    FlushScreen(c);
    s.screenBuf.assign(text, k);
  }
}

void TreatKey(TelnetClient& c) {
  TelnetSession& s = c.s;
  if (!s.pcKeys) {
    if (s.ch == kBs) {
      s.ch = kDel;
    } else if (s.ch == kDel) {
      s.ch = kBs;
    }
  }
  if (s.ch == kNul) {
    if (!s.pcKeys) return;
    s.ch = NextKey(c);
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

namespace {

void SendTypedKeys(TelnetClient& c) {
  TelnetSession& s = c.s;
  if (s.keyBuf.empty()) return;
  if (s.localEcho) {
    FlushScreen(c);  // the host's text first, then what was typed after it
    c.crt.Write(s.keyBuf);
  }
  SendToHost(c, s.keyBuf);
  s.keyBuf.clear();
}

}  // namespace

void RelayKeys(TelnetClient& c) {
  TelnetSession& s = c.s;
  if (!KeyWaiting(c)) return;
  c.crt.ShowCursor(false);
  // Every waiting key is treated, also those after the NUL NUL that sets quit.
  while (s.keyBuf.size() < kKeyRoom && KeyWaiting(c)) {
    s.ch = NextKey(c);
    if (s.ch == s.escapeKey) {
      if (!s.escapePrompt) {
        s.escaped = true;  // the keys before it still go out
        break;
      }
      SendTypedKeys(c);  // before the prompt opens
      if (PromptEndsSession(c)) break;
      continue;
    }
    TreatKey(c);
  }
  SendTypedKeys(c);
  c.crt.ShowCursor(true);
}

namespace {

// CR NUL returns the carriage alone (RFC 854); CR with anything else after it ends the
// line, as the console's 13 does. The byte after a CR that ends a read may still be
// on its way: the CR waits for it, and the text before it is shown meanwhile.
void CarriageReturn(TelnetClient& c) {
  TelnetSession& s = c.s;
  if (s.pending.empty()) TakeFromHost(c);
  if (s.pending.empty()) {
    s.carriageHeld = true;
    FlushScreen(c);
    return;
  }
  if (static_cast<uint8_t>(s.pending[0]) != kNul) {
    QueueScreen(c, "\r");
    return;
  }
  s.pending.erase(0, 1);
  FlushScreen(c);
  c.crt.GotoXY(1, c.crt.WhereY());
}

// A held CR once the next byte is in or the stream is over: true when that byte was
// the NUL of CR NUL, which it then used.
bool EndHeldCarriage(TelnetClient& c) {
  TelnetSession& s = c.s;
  if (!s.carriageHeld) return false;
  s.carriageHeld = false;
  if (s.piece.size() == 1 && s.piece[0] == char(kNul)) {
    c.crt.GotoXY(1, c.crt.WhereY());
    return true;
  }
  QueueScreen(c, "\r");
  return false;
}

}  // namespace

void ShowReceived(TelnetClient& c) {
  TelnetSession& s = c.s;
  NextPiece(c);
  if (!s.piece.empty() && EndHeldCarriage(c)) return;
  if (s.piece.empty()) {
    if (!s.screenBuf.empty()) {
      c.crt.ShowCursor(false);
      FlushScreen(c);
      c.crt.ShowCursor(true);
    }
    return;
  }
  c.crt.ShowCursor(false);
  switch (static_cast<uint8_t>(s.piece[0])) {
    case kEsc:
      FlushScreen(c);
      s.ch = NextByte(c);
      if (s.streamEnded) break;
      if (s.ch == '[') {
        HandleControlSequence(c);
      } else {
        c.crt.Write("<esc>");
        c.crt.WriteChar(s.ch);
      }
      break;
    case kIac:
      FlushScreen(c);
      HandleCommand(c);
      break;
    case kBel:
      c.crt.WriteChar(kBel);
      break;
    case kCr:
      CarriageReturn(c);
      break;
    case kNul:
      break;
    case kTab: {
      FlushScreen(c);
      int n = 8 - (c.crt.WhereX() - 1) % 8;
      QueueScreen(c, Text(n, ' '));
      break;
    }
    default:
      QueueScreen(c, s.piece);
  }
  c.crt.ShowCursor(true);
}

bool SessionGoesOn(TelnetClient& c) {
  TelnetSession& s = c.s;
  if (s.quit || s.streamEnded || s.escaped || s.closed) return false;
  // Bytes in hand first: testing the connection yields, and a turn that has
  // work must not spend the progress it made on an extra yield.
  return !s.pending.empty() || c.net.PendingBytes(s.connection) > 0 ||
         c.net.IsConnected(s.connection);
}

void RelayTurn(TelnetClient& c) {
  RelayKeys(c);
  ShowReceived(c);
}

namespace {

// The user ended the session: what the host had sent is shown as it is.
void ShowRemainder(TelnetClient& c) {
  TelnetSession& s = c.s;
  FlushScreen(c);
  c.crt.Write(s.pending);
  s.pending.clear();
  while (c.net.PendingBytes(s.connection) > 0) {
    TakeFromHost(c);
    c.crt.Write(s.pending);
    s.pending.clear();
  }
}

}  // namespace

void RelayUntilEnd(TelnetClient& c) {
  TelnetSession& s = c.s;
  s.quit = false;
  s.keyBuf.clear();
  c.crt.ShowCursor(true);
  while (SessionGoesOn(c)) RelayTurn(c);
  s.piece.clear();
  EndHeldCarriage(c);
  if (s.quit && c.net.IsConnected(s.connection)) {
    ShowRemainder(c);
  } else {
    FlushScreen(c);  // text the host sent just before it closed
  }
  c.crt.Flush();
}
