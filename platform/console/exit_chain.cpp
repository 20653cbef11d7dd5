/*
 * Runs the exit handlers and restores the console when the program ends by return, Halt or closed
 * output. The flag `ending` records that this has begun, so the AtExit call that follows Halt's
 * std::exit does nothing. ExitHandler objects form a stack linked through outer_, and ExitProc
 * points at the function that runs the top one.
 */
#include "platform/console/exit_chain.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <signal.h>
#include <unistd.h>

#include "platform/console/program_console.h"
#include "platform/process/exit_report.h"

namespace console {

ExitProcedure ExitProc = nullptr;
int ExitCode = 0;

namespace {

bool ending = false;
ExitHandler* innermost = nullptr;

void EndOnce() {
  RunExitChain();
  FinishProgramConsole();
  std::fflush(nullptr);
  process::WriteFailureReport();  // below the screen, once the terminal is itself again
}

// Returning from main ends the program too.
void AtExit() {
  if (ending) return;
  ending = true;
  EndOnce();
}

const bool atExitRegistered = (std::atexit(AtExit), true);

}  // namespace

// Functions given to atexit run in reverse order, so this second registration runs ahead of
// earlier ones; `ending` then makes the first a no-op.
void RunExitChainAtExit() { std::atexit(AtExit); }

void RunExitChain() {
  while (ExitProc != nullptr) {
    ExitProcedure handler = ExitProc;
    // Cleared before the call, so the loop goes on only if the handler puts another procedure
    // back.
    ExitProc = nullptr;
    handler();
  }
}

void Halt(int code) {
  ExitCode = code;
  if (!ending) {
    ending = true;
    EndOnce();
    // Reads ExitCode again because a handler may have changed it.
    std::exit(ExitCode);
  }
  // Halt from inside an exit handler: the rest of the chain, then the end.
  EndOnce();
  // std::exit may already be running and must not be entered twice; EndOnce has flushed the
  // streams that _exit would leave.
  _exit(ExitCode);
}

ExitHandler::ExitHandler(std::function<void()> handler)
    : handler_(std::move(handler)), previous_(ExitProc), outer_(innermost) {
  innermost = this;
  ExitProc = RunInnermost;
}

ExitHandler::~ExitHandler() {
  // Once Run has unlinked this handler, the test fails and it is not run again.
  if (innermost == this && ExitProc == RunInnermost) Run();
}

void ExitHandler::RunInnermost() { innermost->Run(); }

void ExitHandler::Run() {
  // Unlinked before the call, so a handler that calls Halt continues with the outer handlers, not
  // itself.
  innermost = outer_;
  ExitProc = previous_;
  std::function<void()> handler = std::move(handler_);
  handler_ = nullptr;
  if (handler) handler();
}

void EndOnClosedOutput() {
  if (!ending) {
    ending = true;
    RunExitChain();
    FinishProgramConsole();
  }
  // SIGPIPE may be ignored or blocked; restoring the default action and unblocking it lets raise
  // end the process, with _exit as the fallback.
  struct sigaction byDefault = {};
  byDefault.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &byDefault, nullptr);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  raise(SIGPIPE);
  _exit(128 + SIGPIPE);
}

}  // namespace console
