/*
 * Bytes pushed by a test wait in script_ until a key fetch decodes the whole batch into the key
 * queue, while finished rows collect in captured_ for repeated reading.
 */
#include "platform/console/testing/scripted_console.h"

#include "platform/wait/wait.h"

namespace console {

ScriptedConsole::ScriptedConsole() : capture_(screen_, beeps_) { screen_.SetListener(&capture_); }

std::string ScriptedConsole::Output() {
  captured_ += capture_.Take();
  return captured_;
}

std::string ScriptedConsole::Transcript() {
  std::string text = Output();
  screen_.Settle();
  int row = screen_.CursorY();
  if (!screen_.RowBlank(row)) text += screen_.RowText(row) + "\n";
  return text;
}

bool ScriptedConsole::InputEnded() { return ended_ && script_.empty() && keyHead_ == keys_.size(); }

void ScriptedConsole::Arrive() {
  if (script_.empty()) return;
  std::string keys;
  decoder_.Feed(script_, keys);
  script_.clear();
  AddKeys(keys);
}

void ScriptedConsole::FetchKeys() {
  if (!script_.empty()) idle::Found();
  idle::Yield();
  Arrive();
}

bool ScriptedConsole::WaitForKeys() {
  if (script_.empty()) {
    if (!idle_) return false;
    idle_();
    // With nothing pushed but the input still open, this falls through to true, so the caller can
    // wait again and call the hook once more.
    if (script_.empty() && ended_) return false;
  }
  FetchKeys();
  return true;
}

}  // namespace console
