#pragma once
// The signals that end a console program or change its terminal, noted by
// their handlers and acted on at the console's next pump (never inside the
// handler: the exit handlers close connections and write output).
namespace console {

enum class EndSignal { None, Interrupt, Close };  // SIGINT; SIGHUP or SIGTERM

void InstallSignalHandlers();
// A descriptor that becomes readable when a signal has been noted.
int SignalWakeFd();
EndSignal TakeEndSignal();
// Whether a signal has been noted that TakeEndSignal has not yet taken (cheap).
bool SignalNoted();
bool TakeResize();  // SIGWINCH

// Run (async-signal-safe) before the program stops on SIGTSTP and after it
// continues: the terminal's own modes while stopped, raw ones again after.
void SetStopHooks(void (*beforeStop)(), void (*afterContinue)());

// Run on fatal signals (and SIGQUIT) before the default action: must be
// async-signal-safe (restores the terminal).
void SetFatalSignalHook(void (*hook)());

}  // namespace console
