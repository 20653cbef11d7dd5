#pragma once
// Turning the bytes a terminal or a pipe delivers into the console's keys.
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// Keys from a terminal in raw mode. Backspace is 8 and Ctrl+Backspace 127
// whatever the terminal sends; a lone Escape is told from the start of a
// sequence by a short pause; keys without a character (cursor, function
// keys) are dropped, or with sequences on passed as their VT100 sequences.
class TerminalKeyDecoder {
 public:
  static constexpr int64_t kEscapeTimeoutMs = 30;

  // The byte the terminal sends for Backspace (the tty's erase character).
  void SetEraseByte(uint8_t erase) { erase_ = erase; }
  void SetSequences(bool enabled) { sequences_ = enabled; }

  // Decodes bytes received at time nowMs; the keys are appended to `keys`.
  void Feed(std::string_view bytes, int64_t nowMs, std::string& keys);
  // Ends an Escape or a sequence left unfinished for too long.
  void Tick(int64_t nowMs, std::string& keys);
  // Milliseconds until Tick has something to decide, or -1.
  int64_t MsUntilTimeout(int64_t nowMs) const;

  // The last cursor position report (ESC [ row ; column R), 0 when none came.
  int reportRow = 0, reportColumn = 0;

 private:
  enum class State { Ground, Escape, Csi, Ss3 };
  void Byte(uint8_t b, std::string& keys);
  void FinishCsi(uint8_t final, std::string& keys);
  void Sequence(std::string_view text, std::string& keys);

  State state_ = State::Ground;
  std::string params_;
  int64_t escapeAt_ = 0, now_ = 0;
  uint8_t erase_ = 127;
  bool sequences_ = false;
};

// Keys from a pipe or file: "\n" and "\r\n" are Enter (13), all else as it is.
class StreamKeyDecoder {
 public:
  void Feed(std::string_view bytes, std::string& keys);

 private:
  bool afterCr_ = false;
};

}  // namespace console
