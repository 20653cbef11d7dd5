#pragma once
// The program exit handler chain. A program installs its handler by saving the
// current ExitProc and storing its own; the handler restores the saved one
// (ExitHandler does both).
// At program end (Halt, return from main, a signal, the console closed) the
// chain is run: each handler is taken from ExitProc, ExitProc is cleared, and
// the handler is called, until ExitProc stays empty.
#include <functional>

namespace console {

using ExitProcedure = void (*)();
extern ExitProcedure ExitProc;
extern int ExitCode;  // the code the program ends with; handlers may read it

void RunExitChain();
[[noreturn]] void Halt(int code);
// Standard output's reader has gone (EPIPE): the exit chain runs, the terminal is put
// back, and the program ends at once and silently, as by SIGPIPE.
[[noreturn]] void EndOnClosedOutput();

// A handler in the chain while it is in scope: it runs once, in its turn at program
// end, or when its scope is left first. Handlers are nested: the last made ends first.
class ExitHandler {
 public:
  explicit ExitHandler(std::function<void()> handler);
  ~ExitHandler();
  ExitHandler(const ExitHandler&) = delete;
  ExitHandler& operator=(const ExitHandler&) = delete;

 private:
  static void RunInnermost();  // what ExitProc holds
  void Run();

  std::function<void()> handler_;
  ExitProcedure previous_;
  ExitHandler* outer_;
};

}  // namespace console
