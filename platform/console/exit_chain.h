#pragma once
// The program exit handler chain. A program installs its handler by saving the
// current ExitProc and storing its own; the handler restores the saved one.
// At program end (Halt, return from main, a signal, the console closed) the
// chain is run: each handler is taken from ExitProc, ExitProc is cleared, and
// the handler is called, until ExitProc stays empty.
namespace console {

using ExitProcedure = void (*)();
extern ExitProcedure ExitProc;
extern int ExitCode;  // the code the program ends with; handlers may read it

void RunExitChain();
[[noreturn]] void Halt(int code);

}  // namespace console
