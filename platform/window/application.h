#pragma once
// The application object: opens the display, makes the main window through
// its hook, runs the message loop until the main window closes, destroys it.
#include <string>

namespace win {

class DialogWindow;

class Application {
 public:
  explicit Application(std::string name);
  virtual ~Application();

  const std::string& Name() const { return name_; }
  // Creates mainWindow.
  virtual void InitMainWindow() = 0;
  // The exit code: 0 after the main window closed, 1 without a display.
  int Run();

 protected:
  DialogWindow* mainWindow = nullptr;

 private:
  std::string name_;
};

// Opens the X display once (false when there is none); later calls answer the same.
bool OpenDisplay();

// One round of the window system's messages without waiting: the pump the
// idle wait runs on each yield. Notes progress when input or a timer ran.
void CheckMessages();
// Waits up to the given time for messages and dispatches them.
void WaitMessages(double seconds);

}  // namespace win
