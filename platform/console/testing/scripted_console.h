#pragma once
// The console of the programs' unit tests: keys come from a script, output is
// captured as the stream-mode text, over the same screen model, so cursor
// positions are exact.
#include <functional>
#include <string>
#include <string_view>

#include "platform/console/key_decoder.h"
#include "platform/console/model_console.h"
#include "platform/console/stream_writer.h"

namespace console {

class ScriptedConsole final : public ModelConsole {
 public:
  ScriptedConsole();

  // Keys that arrive at the program's next key test, as standard input's
  // bytes in stream mode ("\n" and "\r\n" are Enter).
  void PushKeys(std::string_view keys) { script_ += keys; }
  // No more keys will come: InputEnded once the script is used up.
  void EndInput() { ended_ = true; }
  // Called when the program waits for a key and the script has none left:
  // the place for a test to push more (or end the input).
  void OnIdle(std::function<void()> idle) { idle_ = std::move(idle); }

  // The rows written so far, as stream mode writes them.
  std::string Output();
  // Output plus the unfinished row, as at program end.
  std::string Transcript();
  const Screen& ScreenModel() const { return screen_; }
  bool CursorVisible() const { return cursorVisible_; }
  bool KeySequences() const { return sequences_; }
  bool Redirected() const { return redirected_; }
  int Beeps() const { return beeps_; }

  void Flush() override {}
  bool InputEnded() override;
  void ShowCursor(bool visible) override { cursorVisible_ = visible; }
  void SetKeySequences(bool enabled) override { sequences_ = enabled; }
  void RedirectTextOutput() override { redirected_ = true; }

 private:
  class Capture : public StreamWriter {
   public:
    Capture(Screen& screen, int& beeps) : StreamWriter(screen), beeps_(beeps) {}
    void Beep() override { ++beeps_; }

   private:
    int& beeps_;
  };
  void Arrive();
  void FetchKeys() override;
  bool WaitForKeys() override;
  void BeforeNewBuffer() override { capture_.Finish(); }

  int beeps_ = 0;
  Capture capture_;
  std::string captured_;
  std::string script_;
  StreamKeyDecoder decoder_;
  std::function<void()> idle_;
  bool ended_ = false;
  bool cursorVisible_ = true, sequences_ = false, redirected_ = false;
};

}  // namespace console
