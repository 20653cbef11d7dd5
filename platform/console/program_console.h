#pragma once
// The program's console on the real standard input and output: terminal mode
// when both are terminals, stream mode otherwise.
#include <memory>

#include "platform/console/key_decoder.h"
#include "platform/console/model_console.h"
#include "platform/console/stream_writer.h"
#include "platform/console/terminal_renderer.h"

namespace console {

class ProgramConsole final : public ModelConsole {
 public:
  ProgramConsole();
  ~ProgramConsole() override;

  void Flush() override { Output(); }
  bool InputEnded() override;
  void ShowCursor(bool visible) override;
  void SetKeySequences(bool enabled) override { terminalKeys_.SetSequences(enabled); }
  void RedirectTextOutput() override;

  // Program end: the rest of the output written, the terminal restored.
  void Finish();

 private:
  void StartTerminal();
  void Pump();
  // Kept out of line, so that the common call of Pump that has nothing to do stays small.
  [[gnu::noinline]] void PumpWork();
  void ReadInput(int64_t nowNs);
  // Writes out what is pending; mayWait lets a busy terminal wait for its next frame.
  void Output() { Output(false, 0); }
  // mayWait: output may wait for the next frame; nowMs is then the time of the pump.
  void Output(bool mayWait, int64_t nowMs);
  void FetchKeys() override;
  // The program looked for a key and there is none: it waits for the terminal.
  void WantKeys();
  bool WaitForKeys() override;
  void AfterOutput() override;
  void BeforeNewBuffer() override;

  bool terminal_ = false;
  std::unique_ptr<StreamWriter> stream_;        // stream mode, or terminal mode redirected
  std::unique_ptr<TerminalRenderer> renderer_;  // terminal mode
  TerminalKeyDecoder terminalKeys_;
  StreamKeyDecoder streamKeys_;
  std::string arrived_;  // decoded keys not yet added
  bool inputEnded_ = false;
  bool finished_ = false;
  bool outputGone_ = false;  // standard output's reader has gone
  int pumpId_ = 0;
  int64_t lastRenderMs_ = 0;
  int64_t inputLookedNs_ = INT64_MIN / 2;  // when input was last looked at
  uint64_t keyTestRound_ = 0;  // the round after the last key test
};

// Called once the exit handlers have run.
void FinishProgramConsole();
// Runs the exit chain at exit before what was set up until now is torn down
// (the idle wait's state, which handlers may still use).
void RunExitChainAtExit();

}  // namespace console
