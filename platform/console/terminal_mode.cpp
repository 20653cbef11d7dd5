#include "platform/console/terminal_mode.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/clock/clock.h"

namespace console {
namespace {

struct termios saved, rawModes;
volatile sig_atomic_t raw = 0;

}  // namespace

bool IsTerminal() { return isatty(0) == 1 && isatty(1) == 1; }

bool EnterRawMode() {
  if (tcgetattr(0, &saved) != 0) return false;
  struct termios t = saved;
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB);
  t.c_cflag |= CS8;
  // Output processing stays on, but "\n" stays a line feed, as a Telnet client
  // leaves it: the renderer writes its own line ends, and the tty's per-newline
  // translation is most of what showing a fast stream costs.
  t.c_oflag &= ~ONLCR;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSANOW, &t) != 0) return false;
  rawModes = t;
  raw = 1;
  return true;
}

void ResumeRawMode() {
  if (raw) return;
  tcsetattr(0, TCSANOW, &rawModes);
  raw = 1;
}

// EnterRawMode leaves the output flags as it found them, so the terminal may still turn a line
// feed into carriage return and line feed.
bool LineFeedReturns() { return raw && (rawModes.c_oflag & OPOST) && (rawModes.c_oflag & ONLCR); }

void RestoreTerminal() {
  if (!raw) return;
  static const char kShowCursor[] = "\x1b[?25h";
  ssize_t ignored = write(1, kShowCursor, sizeof kShowCursor - 1);
  (void)ignored;
  tcsetattr(0, TCSANOW, &saved);
  raw = 0;
}

uint8_t EraseByte() {
  struct termios t;
  if (raw) return saved.c_cc[VERASE];
  if (tcgetattr(0, &t) != 0) return 127;
  return t.c_cc[VERASE];
}

bool TerminalSize(int& rows, int& columns) {
  struct winsize ws = {};
  // A size of zero counts as unknown; rows and columns then keep the caller's values.
  if (ioctl(1, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  rows = ws.ws_row;
  columns = ws.ws_col;
  return true;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      struct pollfd p = {fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return false;  // the reader is gone: the output has nowhere to go
    }
  }
  timing::NextReading();  // a write to a terminal may have waited: the round's reading is old
  return true;
}

}  // namespace console
