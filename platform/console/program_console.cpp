#include "platform/console/program_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock/clock.h"
#include "platform/console/exit_chain.h"
#include "platform/console/signals.h"
#include "platform/console/terminal_mode.h"
#include "platform/wait/wait.h"

namespace console {
namespace {

constexpr size_t kOutputBatch = 16 * 1024;
constexpr int kPositionReplyMs = 300;
constexpr int64_t kFrameMs = 4;
constexpr int64_t kInputLookNs = 500'000;  // busy: input looked at this often
constexpr int kInput = 0;

ProgramConsole* programConsole = nullptr;
Console* replacementConsole = nullptr;

int64_t NowMs() { return timing::RoundNs() / 1'000'000; }
// For the start-up wait, which polls itself and has no rounds.
int64_t FreshMs() { return timing::MonotonicNs() / 1'000'000; }

}  // namespace

ProgramConsole::ProgramConsole() {
  InstallSignalHandlers();
  terminal_ = IsTerminal() && EnterRawMode();
  breakInTurn_ = !terminal_;
  if (terminal_) {
    StartTerminal();
  } else {
    stream_ = std::make_unique<StreamWriter>(screen_);
    screen_.SetListener(stream_.get());
  }
  // The signals and the keys are part of every sleep (see Pump).
  idle::Watch(SignalWakeFd(), POLLIN);
  idle::Watch(kInput, POLLIN);
  pumpId_ = idle::AddPump([this] { Pump(); });
  RunExitChainAtExit();
}

ProgramConsole::~ProgramConsole() {
  Finish();
  idle::RemovePump(pumpId_);
  idle::Unwatch(SignalWakeFd());
  if (!inputEnded_) idle::Unwatch(kInput);
}

void ProgramConsole::StartTerminal() {
  SetFatalSignalHook(RestoreTerminal);
  SetStopHooks(RestoreTerminal, ResumeRawMode);
  uint8_t erase = EraseByte();
  terminalKeys_.SetEraseByte(erase == 0 || erase == _POSIX_VDISABLE ? 127 : erase);
  renderer_ = std::make_unique<TerminalRenderer>(screen_);
  renderer_->SetLineFeedReturns(LineFeedReturns());
  screen_.SetListener(renderer_.get());
  int rows = kVisibleRows, columns = 80;
  TerminalSize(rows, columns);
  renderer_->SetTerminalSize(rows, columns);
  // Our rows start where the terminal's cursor is (on the next row when the
  // line there is not empty); keys typed meanwhile are kept.
  static const char kAskPosition[] = "\x1b[6n";
  WriteAll(1, kAskPosition, sizeof kAskPosition - 1);
  int64_t until = FreshMs() + kPositionReplyMs;
  terminalKeys_.reportRow = 0;
  for (int64_t now = FreshMs(); terminalKeys_.reportRow == 0 && now < until; now = FreshMs()) {
    struct pollfd p = {0, POLLIN, 0};
    if (poll(&p, 1, int(until - now)) <= 0) break;
    char buf[256];
    ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0) break;
    terminalKeys_.Feed(std::string_view(buf, size_t(n)), FreshMs(), arrived_);
  }
  timing::NextReading();  // it waited for the reply
  int row = terminalKeys_.reportRow;
  if (row <= 0) row = rows;  // no answer: start at the bottom
  else if (terminalKeys_.reportColumn > 1) ++row;
  renderer_->SetOrigin(row);
}

bool ProgramConsole::InputEnded() { return inputEnded_ && keyHead_ == keys_.size() && arrived_.empty(); }

void ProgramConsole::ShowCursor(bool visible) {
  if (renderer_) renderer_->SetCursorVisible(visible);
  Changed();
}

void ProgramConsole::BeforeNewBuffer() {
  if (stream_) stream_->Finish();
  else renderer_->Restart();
  Output();
}

void ProgramConsole::RedirectTextOutput() {
  if (!renderer_ || stream_) return;  // stream mode is a stream already
  renderer_->Release();
  Output();
  stream_ = std::make_unique<StreamWriter>(screen_);
  if (!LineFeedReturns()) stream_->SetLineEnd("\r\n");  // still the raw terminal
  screen_.SetListener(stream_.get());
}

void ProgramConsole::FetchKeys() {
  if (keyHead_ < keys_.size()) idle::Found();  // a key found
  // A loop that yielded exactly once since its last key test (a transfer: a send or a
  // receive, then the key test, two million times a second) has just run the pumps:
  // what they brought is seen here before any other yield could sleep, so a second
  // yield would only repeat that work. With more yields between, keys brought by one
  // of them would be missed by a sleep in a later one: the test yields itself.
  if (idle::Round() != keyTestRound_ + 1) idle::Yield();
  keyTestRound_ = idle::Round();
  WantKeys();
}

bool ProgramConsole::WaitForKeys() {
  Output();
  idle::Yield();
  WantKeys();
  return true;
}

void ProgramConsole::WantKeys() {
  if (keyHead_ == keys_.size() && !inputEnded_) idle::Want(kInput, POLLIN);  // none yet
}

void ProgramConsole::AfterOutput() {
  size_t pending = stream_ ? stream_->Size() : renderer_->OutputSize();
  if (pending >= kOutputBatch) Output();
}

// The console is part of every round: the terminal (Ctrl+C ends the program at
// once) and the signals are looked at on every yield, so both are always among
// what a sleep waits for.
void ProgramConsole::Pump() {
  // A busy program yields hundreds of thousands of times a second: a console
  // with nothing to do (no signal, input ended, nothing to write) costs a few
  // loads, and no clock reading or system call.
  if (!SignalNoted() && inputEnded_ && !terminal_ && arrived_.empty() && !stream_->HasOutput())
    return;
  PumpWork();
}

void ProgramConsole::PumpWork() {
  switch (TakeEndSignal()) {
    case EndSignal::Close:
      Halt(ExitCode);
    case EndSignal::Interrupt:
      if (break_) Break();
      arrived_.push_back(char(kCtrlC));
      break;
    case EndSignal::None:
      break;
  }
  if (renderer_ && TakeResize()) {
    int rows, columns;
    if (TerminalSize(rows, columns)) renderer_->Resize(rows, columns);
  }
  int64_t nowNs = timing::RoundNs();  // the round's reading
  int64_t nowMs = nowNs / 1'000'000;
  ReadInput(nowNs);
  if (terminal_) {
    terminalKeys_.Tick(nowMs, arrived_);
    int64_t left = terminalKeys_.MsUntilTimeout(nowMs);
    if (left >= 0) idle::WantAt(timing::MomentOfMs(uint64_t(nowMs + left)));
  }
  if (!arrived_.empty()) {
    std::string keys;
    keys.swap(arrived_);
    idle::Found();  // keys arrived
    AddKeys(keys);
  }
  Output(true, nowMs);
}

void ProgramConsole::ReadInput(int64_t now) {
  if (inputEnded_) return;
  // A busy program yields hundreds of thousands of times a second. Looking for
  // input when a sleep found it, and otherwise every half millisecond, keeps
  // keys prompt without a system call on every yield.
  if (!idle::ReadyInLastSleep(kInput) && now - inputLookedNs_ < kInputLookNs) return;
  inputLookedNs_ = now;
  struct pollfd p = {kInput, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return;
  char buf[4096];
  ssize_t n = read(kInput, buf, sizeof buf);
  if (n > 0) {
    std::string_view bytes(buf, size_t(n));
    if (terminal_) terminalKeys_.Feed(bytes, now / 1'000'000, arrived_);
    else streamKeys_.Feed(bytes, arrived_);
    return;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (terminal_) Halt(ExitCode);  // the terminal hung up: the window is closed
  inputEnded_ = true;
  idle::Unwatch(kInput);
  idle::Found();
}

void ProgramConsole::Output(bool mayWait, int64_t nowMs) {
  std::string bytes;
  if (stream_) {
    if (!stream_->HasOutput()) return;
    bytes = stream_->Take();
  } else if (renderer_->Dirty()) {
    // While output keeps coming, the terminal is drawn at a frame rate rather
    // than after every piece; a change after a quiet spell shows at once.
    int64_t now = mayWait ? nowMs : NowMs();
    int64_t wait = lastRenderMs_ + kFrameMs - now;
    if (mayWait && wait > 0) {
      idle::WantAt(timing::MomentOfMs(uint64_t(lastRenderMs_ + kFrameMs)));
      return;
    }
    renderer_->Render();
    lastRenderMs_ = now;
    bytes = renderer_->Take();
  } else {
    bytes = renderer_->Take();
  }
  if (bytes.empty() || outputGone_) return;
  if (!WriteAll(1, bytes.data(), bytes.size()) && errno == EPIPE) {
    outputGone_ = true;  // nothing more is written, also not by the end below
    EndOnClosedOutput();
  }
}

void ProgramConsole::Finish() {
  if (finished_) return;
  finished_ = true;
  if (stream_) stream_->Finish();
  else renderer_->Finish();
  Output();
  RestoreTerminal();
}

void FinishProgramConsole() {
  if (programConsole) programConsole->Finish();
}

Console& Crt() {
  if (replacementConsole) return *replacementConsole;
  if (!programConsole) programConsole = new ProgramConsole();  // lives until the process ends
  return *programConsole;
}

void SetConsole(Console* replacement) { replacementConsole = replacement; }

}  // namespace console
