#include "platform/window/application.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <poll.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/clock/clock.h"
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

namespace {

// A WaitMessages is yielding: it dispatches what came itself, after the yield.
bool waitDispatches = false;

// The window system's messages dispatched without waiting; whether there were any.
bool Dispatch() {
  bool input = fl_display && XPending(fl_display) > 0;
  bool timers = TimerDue();
  Fl::check();
  // What the handlers sent (a selection's answer, a redraw) goes out before a
  // sleep: Fl::check flushes only before it dispatches.
  if (fl_display) XFlush(fl_display);
  // Messages read into Xlib's queue by a round trip during the dispatch no
  // longer make the connection readable: the next round takes them.
  return input || timers || (fl_display && XQLength(fl_display) > 0);
}

// The window system is part of every round it pumps: its connection, the
// sockets it notifies about and its next timer are what a sleep waits for.
void WantMessages() {
  if (fl_display) idle::Want(ConnectionNumber(fl_display), POLLIN);
  WantNotifiedSockets();
  WantNextTimer();
}

}  // namespace

void CheckMessages() {
  if (!waitDispatches && Dispatch()) idle::Found();  // messages dispatched
  WantMessages();
}

// The sleep is the idle wait's, but the dispatch is done here, outside the
// yield: a handler may wait itself (a search yields until its reply comes),
// and a yield inside a pump returns at once.
void WaitMessages(double seconds) {
  int64_t untilNs = seconds < 1e9 ? timing::RoundNs() + int64_t(seconds * 1e9) : INT64_MAX;
  for (;;) {
    bool dispatched = Dispatch();
    if (dispatched) idle::Found();
    WantMessages();
    if (untilNs != INT64_MAX) idle::WantAt(untilNs);
    waitDispatches = true;
    idle::Yield();
    waitDispatches = false;
    if (dispatched || timing::RoundNs() >= untilNs) return;
  }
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
  // What the handlers sent (a selection's answer, a redraw) goes out before a
  // sleep: Fl::check flushes only before it dispatches.
  if (fl_display) XFlush(fl_display);
  return 0;
}

}  // namespace win
