#pragma once
// What every console shares: the screen model behind the output operations,
// the key buffer with the break switch, and the console's own line input.
// The program's console and the scripted console of the tests differ only in
// where keys come from and where the screen goes.
#include <string>

#include "platform/console/console.h"
#include "platform/console/screen.h"

namespace console {

class ModelConsole : public Console {
 public:
  void Write(std::string_view text) override;
  void WriteChar(uint8_t ch) override;
  std::string ReadLine() override;
  bool KeyPressed() override;
  uint8_t ReadKey() override;

  int WhereX() override { return screen_.CursorX(); }
  int WhereY() override { return screen_.CursorY(); }
  void GotoXY(int column, int row) override;
  void ClrEol() override { EraseLineFromCursor(); }
  void SetScreenSize(int columns, int rows) override;
  int ScreenColumns() override { return screen_.Columns(); }
  int ScreenRows() override { return screen_.VisibleRows(); }
  SavedScreen SaveScreen() override { return screen_.Save(); }
  void RestoreScreen(const SavedScreen& saved) override;

  void EraseScreenFromCursor() override { Edit(&Screen::EraseScreenFromCursor); }
  void EraseScreenToCursor() override { Edit(&Screen::EraseScreenToCursor); }
  void ClearScreen() override { Edit(&Screen::ClearScreen); }
  void EraseLineFromCursor() override { Edit(&Screen::EraseLineFromCursor); }
  void EraseLineToCursor() override { Edit(&Screen::EraseLineToCursor); }
  void EraseLine() override { Edit(&Screen::EraseLine); }

  void SetBreak(bool enabled) override { break_ = enabled; }
  bool BreakEnabled() const { return break_; }

 protected:
  // Keys that arrived. With the break switch on, Ctrl+C ends the program:
  // at once when typed on a terminal, in its turn (once the keys before it
  // are read) when it comes from a stream.
  void AddKeys(std::string_view keys);
  void BreakAtHead();
  // Makes keys that have arrived visible to KeyPressed (after yielding).
  virtual void FetchKeys() = 0;
  // ReadKey found no key: wait for some; false when none can come.
  virtual bool WaitForKeys() = 0;
  // The screen is about to be replaced by a new buffer: show the old one out.
  virtual void BeforeNewBuffer() = 0;
  // The screen changed: the round is productive, then AfterOutput.
  void Changed();
  virtual void AfterOutput() {}
  void Edit(void (Screen::*operation)());
  // Ctrl+C or SIGINT with the break switch on.
  [[noreturn]] void Break();

  Screen screen_;
  std::string keys_;
  size_t keyHead_ = 0;
  bool break_ = true;
  bool breakInTurn_ = true;
};

}  // namespace console
