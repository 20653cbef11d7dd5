/*
 * Runs the main window and drives one search from button to listing. Search reads the controls,
 * starts the query and a timer, and takes the first step; after that, socket messages call
 * ProcessStep until the reply is complete or fails, while timer ticks only look after
 * retransmission. The busy flag is up for the whole search and keeps out a second one. Completion,
 * failure and abort each end the query, stop the timer and drop the flag.
 */
#include "archie/archie_window.h"

#include <algorithm>

#include "archie/archie_dialog.h"
#include "archie/textview/text_view.h"
#include "netlib/failure.h"
#include "netlib/netconfig.h"
#include "netlib/settings.h"
#include "platform/process/exit_report.h"
#include "platform/window/message_box.h"
#include "platform/window/timers.h"

namespace {

constexpr int kSearchBarHeight = 60;
constexpr int16_t kViewCapacity = 1000;
// A Long listing takes at most five lines an entry (a host's three, a location, the entry).
constexpr int kViewLinesPerHit = 5;

// Runs during static initialisation, so the dialog resource is registered before a window is
// built.
const bool kDialogRegistered = [] {
  win::RegisterDialogResource(ArchieDialog());
  return true;
}();

}  // namespace

void SeekwellApp::InitMainWindow() {
  Text ipText = LoadNetConfig();
  if (!net_.NetStartup(ipText)) {
    win::MessageBox(0, "Error loading TCP", "Archie", win::MB_OK);
    EndNoSession("seekwell");
    return;
  }
  sessionStarted_ = true;
  mainWindow = new ArchieWindow(program_, net_);
}

int RunSeekwell(ArchieProgram& program, DatagramNet& net) {
  SeekwellApp app(program, net);
  int code = app.Run();
  if (app.SessionStarted()) net.NetCleanup();
  process::WriteFailureReport();
  return process::FailureCode(code);
}

ArchieWindow::ArchieWindow(ArchieProgram& program, DatagramNet& net)
    : DialogWindow(nullptr, "Archie"), archie_(program), search_(net, program) {
  settings_ = ReadSearchSettings();
  // 100 hits need 501 lines, so 1000 stands; 300 hits raise it to 1501. The 16-bit cast holds up
  // to 6553 hits.
  auto capacity = int16_t(std::max<int>(kViewCapacity, kViewLinesPerHit * settings_.maxHits + 1));
  view = TextView::Create(this, kResultView, nullptr, 0, kSearchBarHeight, 200, 200, capacity);
  view->style |= win::WS_BORDER | win::WS_TABSTOP;
  SetViewFont("Courier", 9);
  busy = false;
  Text server = SettingValue("archie");
  // Has to be set before SetupWindow, where FindServer looks the name up.
  if (server != NotFound) archie_.serverHost = server;

  OnMessage(win::WM_SIZE, [this](const win::Message& m) {
    PlaceView(win::LoWord(m.lParam), win::HiWord(m.lParam));
  });
  OnCommand(kSearchButton, [this](const win::Message&) { Search(); });
  OnCommand(kAbortButton, [this](const win::Message&) { Abort(); });
  OnMessage(kSocketMessage, [this](const win::Message&) { ProcessStep(); });
  OnMessage(win::WM_TIMER, [this](const win::Message&) { search_.CheckRetransmit(); });
}

void ArchieWindow::SetupWindow() {
  DialogWindow::SetupWindow();
  SendDlgItemMessage(kExactBox, win::BM_SETCHECK, 1, 0);
  SendDlgItemMessage(kLongButton, win::BM_SETCHECK, 1, 0);
  win::Rect client = GetClientRect();
  PlaceView(client.Width(), client.Height());
  search_.FindServer();
}

void ArchieWindow::PlaceView(int width, int height) {
  if (view) view->SetWindowPos(0, kSearchBarHeight, width, height - kSearchBarHeight);
}

bool ArchieWindow::CanClose() {
  if (!busy) return true;
  win::MessageBeep(win::MB_ICONEXCLAMATION);
  return false;
}

Text ArchieWindow::ControlText(int id) {
  char buffer[255];
  // The size counts the closing NUL, so at most 254 characters arrive.
  SendDlgItemMessage(id, win::WM_GETTEXT, sizeof buffer, reinterpret_cast<uintptr_t>(buffer));
  return Text(buffer);
}

bool ArchieWindow::IsChecked(int id) {
  return SendDlgItemMessage(id, win::BM_GETCHECK, 0, 0) != 0;
}

void ArchieWindow::SetTitle(const Text& text) {
  Text title = "Archie - " + text;
  win::SendMessage(Handle(), win::WM_SETTEXT, 0, reinterpret_cast<uintptr_t>(title.c_str()));
}

void ArchieWindow::Search() {
  if (busy) {
    win::MessageBeep(win::MB_ICONEXCLAMATION);
    return;
  }
  busy = true;
  Text target = ControlText(kTargetEdit);
  bool exact = IsChecked(kExactBox);
  archie_.outputFormat = IsChecked(kShortButton) ? OutputFormat::Short : OutputFormat::Long;
  search_.Start(target, exact, settings_.maxHits, Handle(), kSocketMessage);
  timerId = win::SetTimer(Handle(), kRetransmitTimer, kRetransmitTickMs);
  // The new query's deadline is already due, so this sends the request now instead of at the first
  // timer tick.
  ProcessStep();
}

void ArchieWindow::ProcessStep() {
  // Sending can let window messages run, and the guard turns away a step nested in this one; busy
  // turns away socket messages left over from an ended search.
  if (!busy || archie_.stepGuard) return;
  archie_.stepGuard = true;
  Text status = search_.PollTransaction();
  if (!status.empty()) SetTitle(status);
  if (search_.Complete()) {
    // Read only now, so a suffix changed while the query ran still counts.
    Text suffix = ControlText(kSuffixEdit);
    uint32_t hits =
        search_.ListAndEnd(view->model, suffix, archie_.outputFormat, settings_.wholeErrors);
    busy = false;
    if (timerId != 0) win::KillTimer(Handle(), kRetransmitTimer);
    SetTitle(ListedStatus(settings_, hits));
  } else if (search_.Failed()) {
    // A reply past what one may hold: the search ends as a failure.
    search_.End();
    busy = false;
    if (timerId != 0) win::KillTimer(Handle(), kRetransmitTimer);
    win::MessageBeep(win::MB_ICONEXCLAMATION);
    SetTitle("reply too large");
  }
  // Every path past the guard must get here, or later steps would all return at once.
  archie_.stepGuard = false;
}

void ArchieWindow::Abort() {
  if (!busy) {
    win::MessageBeep(win::MB_ICONEXCLAMATION);
    return;
  }
  search_.End();
  if (timerId != 0) win::KillTimer(Handle(), kRetransmitTimer);
  busy = false;
  SetTitle("aborted");
}
