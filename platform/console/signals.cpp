/*
 * Notes signals in flags and wakes a waiting poll through a pipe, leaving the real work to the
 * Take functions called from ordinary code. Stop and fatal signals cannot wait: their handlers run
 * a hook at once, then raise the signal again under another action. InstallSignalHandlers makes
 * the pipe and sets the handlers, except the one for SIGTSTP, which SetStopHooks installs.
 */
#include "platform/console/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <iterator>

namespace console {
namespace {

// Handlers and ordinary code share these, so they have the type that C allows a handler to set.
volatile sig_atomic_t interruptNoted = 0, closeNoted = 0, resizeNoted = 0;
volatile sig_atomic_t wakeWritten = 0;  // the pipe may hold bytes
int wakePipe[2] = {-1, -1};
void (*fatalHook)() = nullptr;
void (*stopHook)() = nullptr;
void (*continueHook)() = nullptr;
constexpr int kFatalSignals[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction previousFatal[std::size(kFatalSignals)];

void Wake() {
  // The write may change errno, which the interrupted code might be about to read.
  int saved = errno;
  if (wakePipe[1] >= 0) {
    wakeWritten = 1;
    char b = 1;
    ssize_t ignored = write(wakePipe[1], &b, 1);
    (void)ignored;
  }
  errno = saved;
}

void OnSignal(int sig) {
  if (sig == SIGINT) interruptNoted = 1;
  else if (sig == SIGWINCH) resizeNoted = 1;
  else closeNoted = 1;
  Wake();
}

void OnStop(int) {
  int saved = errno;
  if (stopHook) stopHook();
  struct sigaction stop = {}, own = {};
  stop.sa_handler = SIG_DFL;
  // Our own handler must give way to the default action, or the raised signal would only come back
  // here. It is kept in own and put back after the program continues.
  sigaction(SIGTSTP, &stop, &own);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  // A signal is blocked while its handler runs, so without this the raise would stay pending and
  // not stop the program here.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &own, nullptr);
  if (continueHook) continueHook();
  resizeNoted = 1;  // the screen may have changed meanwhile: draw it again
  Wake();
  errno = saved;
}

void OnFatal(int sig) {
  if (fatalHook) fatalHook();
  // Puts back the action found at installation, so the signal raised next ends the program as it
  // would have without the hook. SA_NODEFER lets that raise act at once.
  for (size_t i = 0; i < std::size(kFatalSignals); ++i)
    if (kFatalSignals[i] == sig) sigaction(sig, &previousFatal[i], nullptr);
  raise(sig);
}

void DrainWake() {
  char buf[64];
  while (read(wakePipe[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace

void InstallSignalHandlers() {
  // With the pipe made, a second pass would record OnFatal as its own previous action.
  if (wakePipe[0] >= 0) return;
  // Non-blocking, so a full pipe cannot hold up a handler and DrainWake stops when the pipe is
  // empty. Without a pipe the flags are still set, but nothing wakes a poll.
  if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGWINCH}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  struct sigaction fatal = {};
  fatal.sa_handler = OnFatal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_NODEFER;
  for (size_t i = 0; i < std::size(kFatalSignals); ++i)
    sigaction(kFatalSignals[i], &fatal, &previousFatal[i]);
}

int SignalWakeFd() { return wakePipe[0]; }

// Also true after a resize, until TakeEndSignal has drained the pipe.
bool SignalNoted() { return wakeWritten || closeNoted || interruptNoted; }

EndSignal TakeEndSignal() {
  // Drained only after a signal: the console pumps on every yield, and a busy
  // program must not pay a system call for each.
  if (wakeWritten && wakePipe[0] >= 0) {
    // Cleared before draining: a signal arriving in between sets it again, and the next call
    // drains again. Cleared afterwards, it could leave a byte that keeps the descriptor readable.
    wakeWritten = 0;
    DrainWake();
  }
  // A close goes ahead of an interrupt; if both are noted, the interrupt waits for the next call.
  if (closeNoted) {
    closeNoted = 0;
    return EndSignal::Close;
  }
  if (interruptNoted) {
    interruptNoted = 0;
    return EndSignal::Interrupt;
  }
  return EndSignal::None;
}

bool TakeResize() {
  if (!resizeNoted) return false;
  // Cleared before the caller redraws, so a resize during the drawing is noted anew.
  resizeNoted = 0;
  return true;
}

void SetFatalSignalHook(void (*hook)()) { fatalHook = hook; }

void SetStopHooks(void (*beforeStop)(), void (*afterContinue)()) {
  stopHook = beforeStop;
  continueHook = afterContinue;
  struct sigaction sa = {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &sa, nullptr);
}

}  // namespace console
