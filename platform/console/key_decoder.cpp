/*
 * Splits raw input bytes into keys with a state machine that keeps its state between Feed calls,
 * so a sequence may arrive in pieces. Byte moves between the states, FinishCsi interprets a
 * completed CSI sequence, and Sequence emits its normalised form only when sequences are on. Time
 * comes in solely through the nowMs arguments, and Tick uses it to settle an unfinished Escape.
 * The stream decoder needs no clock and only folds line ends into Enter.
 */
#include "platform/console/key_decoder.h"

#include <charconv>
#include <iterator>
#include <vector>

namespace console {
namespace {

constexpr size_t kMaxParams = 32;

// Splits at semicolons; an empty, non-numeric or overflowing field counts as 0, because from_chars
// leaves value alone on failure. "1;5" gives 1 and 5, and an empty string gives a single 0.
std::vector<int> Numbers(std::string_view params) {
  std::vector<int> numbers;
  size_t start = 0;
  while (start <= params.size()) {
    size_t end = params.find(';', start);
    if (end == std::string_view::npos) end = params.size();
    int value = 0;
    std::from_chars(params.data() + start, params.data() + end, value);
    numbers.push_back(value);
    start = end + 1;
  }
  return numbers;
}

}  // namespace

void TerminalKeyDecoder::Feed(std::string_view bytes, int64_t nowMs, std::string& keys) {
  // An Escape that has expired is settled before the new bytes can join it.
  Tick(nowMs, keys);
  now_ = nowMs;
  for (char c : bytes) Byte(uint8_t(c), keys);
}

void TerminalKeyDecoder::Tick(int64_t nowMs, std::string& keys) {
  if (state_ == State::Ground || nowMs - escapeAt_ < kEscapeTimeoutMs) return;
  if (state_ == State::Escape) keys.push_back(27);
  // A sequence cut short is dropped: its bytes are no keys.
  state_ = State::Ground;
  params_.clear();
}

int64_t TerminalKeyDecoder::MsUntilTimeout(int64_t nowMs) const {
  if (state_ == State::Ground) return -1;
  int64_t left = escapeAt_ + kEscapeTimeoutMs - nowMs;
  return left < 0 ? 0 : left;
}

void TerminalKeyDecoder::Byte(uint8_t b, std::string& keys) {
  switch (state_) {
    case State::Ground:
      if (b == 27) {
        state_ = State::Escape;
        // Bytes that follow don't renew this time, so the timeout runs from the Escape itself.
        escapeAt_ = now_;
      } else if (b == erase_) {
        keys.push_back(8);
      } else if (b == 8 || b == 127) {
        keys.push_back(127);  // the other of the two is Ctrl+Backspace
      } else {
        keys.push_back(char(b));
      }
      return;
    case State::Escape:
      if (b == '[') {
        state_ = State::Csi;
        params_.clear();
      } else if (b == 'O') {
        state_ = State::Ss3;
      } else if (b == 27) {
        keys.push_back(27);  // Escape typed twice quickly
        escapeAt_ = now_;
      } else {
        // Alt+key: Escape, then the key.
        keys.push_back(27);
        // Ground comes first, so that the nested call handles the key normally instead of finding
        // Escape again.
        state_ = State::Ground;
        Byte(b, keys);
      }
      return;
    case State::Csi:
      if (b >= 0x20 && b <= 0x3F) {
        // Further parameter bytes are swallowed, not stored, so a long sequence can't grow the
        // buffer and its final byte is still found.
        if (params_.size() < kMaxParams) params_.push_back(char(b));
        return;
      }
      state_ = State::Ground;
      if (b >= 0x40 && b <= 0x7E) {
        FinishCsi(b, keys);
      } else {
        Byte(b, keys);  // a broken sequence: the byte counts on its own
      }
      params_.clear();
      return;
    case State::Ss3:
      state_ = State::Ground;
      if (b >= 'A' && b <= 'D') {
        Sequence(std::string("\x1b[") + char(b), keys);  // cursor keys in application mode
      } else if (b >= 0x40 && b <= 0x7E) {
        Sequence(std::string("\x1bO") + char(b), keys);  // F1..F4 and the keypad
      }
      return;
  }
}

void TerminalKeyDecoder::FinishCsi(uint8_t final, std::string& keys) {
  bool isPrivate = !params_.empty() && (params_[0] == '<' || params_[0] == '?' || params_[0] == '>');
  if (isPrivate) return;  // mouse and other reports
  std::vector<int> n = Numbers(params_);
  auto arg = [&](size_t i) { return i < n.size() ? n[i] : 0; };
  // Keys that report a character code with modifiers (CSI 27;m;c~ and CSI c;m u).
  int code = -1, modifiers = 0;
  if (final == '~' && arg(0) == 27 && n.size() >= 3) {
    modifiers = arg(1);
    code = arg(2);
  } else if (final == 'u') {
    code = arg(0);
    modifiers = arg(1);
  }
  if (code >= 0) {
    // The reported modifier is one more than its bit mask, in which Ctrl is 4: 5 gives 4, so Ctrl
    // is held.
    bool ctrl = modifiers > 0 && ((modifiers - 1) & 4) != 0;
    if (code == 8 || code == 127) {
      keys.push_back(ctrl ? 127 : 8);
    } else if (code > 0 && code < 256) {
      // Ctrl+a reported as 97 with modifier 5 becomes 97 & 31 = 1.
      keys.push_back(ctrl && code >= 0x40 && code < 0x80 ? char(code & 0x1F) : char(code));
    }
    return;
  }
  switch (final) {
    case 'R':
      reportRow = arg(0);
      reportColumn = arg(1);
      return;
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'F': case 'Z':
      Sequence(std::string("\x1b[") + char(final), keys);
      return;
    case '~':
      // Only the first number survives, so 15;2 becomes 15.
      Sequence("\x1b[" + std::to_string(arg(0)) + "~", keys);
      return;
    default:
      return;  // focus reports and the like
  }
}

void TerminalKeyDecoder::Sequence(std::string_view text, std::string& keys) {
  if (sequences_) keys += text;
}

void StreamKeyDecoder::Feed(std::string_view bytes, std::string& keys) {
  for (char c : bytes) {
    if (c == '\n') {
      if (!afterCr_) keys.push_back(13);
    } else {
      keys.push_back(c);
    }
    // Kept between calls, so a CR LF pair split over two reads is still one Enter.
    afterCr_ = c == '\r';
  }
}

}  // namespace console
