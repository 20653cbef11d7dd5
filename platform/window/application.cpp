#include "platform/window/application.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/process/exit_report.h"
#include "platform/wait/wait.h"
#include "platform/window/dialog.h"
#include "platform/window/socket_notify.h"
#include "platform/window/timers.h"

namespace win {

bool OpenDisplay() {
  static int state = 0;  // 0 not tried, 1 open, -1 failed
  if (state) return state > 0;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    state = -1;
    return false;
  }
  fl_open_display(d);
  idle::AddPump(CheckMessages);
  InstallSocketNotification();
  state = 1;
  return true;
}

void WaitMessages(double seconds) {
  Fl::wait(seconds);
}

// The window system is part of every round it pumps: its connection, the
// sockets it notifies about and its next timer are what a sleep waits for.
void CheckMessages() {
  bool input = fl_display && XPending(fl_display) > 0;
  bool timers = TimerDue();
  Fl::check();
  if (input || timers) idle::Found();  // messages dispatched
  if (fl_display) idle::Want(ConnectionNumber(fl_display), POLLIN);
  WantNotifiedSockets();
  WantNextTimer();
}

Application::Application(std::string name) : name_(std::move(name)) {}

Application::~Application() = default;

int Application::Run() {
  if (!OpenDisplay()) {
    const char* display = getenv("DISPLAY");
    return process::RecordFailure(
        process::kExitNoSetUp, program_invocation_short_name, display ? display : "",
        display ? "cannot open the X display; run it in an X session or set DISPLAY"
                : "cannot open the X display (DISPLAY is not set)");
  }
  Fl_Window::default_xclass(name_.c_str());
  InitMainWindow();
  if (!mainWindow) return 1;
  mainWindow->Create();
  mainWindow->Show();
  while (Fl::first_window()) WaitMessages(1e20);
  delete mainWindow;
  mainWindow = nullptr;
  Fl::check();
  return 0;
}

}  // namespace win
