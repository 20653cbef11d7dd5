#include "archie/archie_window.h"

#include <algorithm>
#include <cstdlib>

#include "archie/archie_dialog.h"
#include "archie/archie_query.h"
#include "archie/textview/text_view.h"
#include "netlib/datagram.h"
#include "netlib/failure.h"
#include "netlib/netconfig.h"
#include "netlib/resolve.h"
#include "netlib/session.h"
#include "netlib/settings.h"
#include "platform/process/exit_report.h"
#include "platform/window/message_box.h"
#include "platform/window/timers.h"

namespace {

constexpr int kSearchBarHeight = 60;
constexpr int16_t kViewCapacity = 1000;
// A Long listing takes at most five lines an entry (a host's three, a location, the entry).
constexpr int kViewLinesPerHit = 5;

const bool kDialogRegistered = [] {
  win::RegisterDialogResource(ArchieDialog());
  return true;
}();

}  // namespace

void SeekwellApp::InitMainWindow() { mainWindow = new ArchieWindow(program_, netOptions_); }

ArchieWindow::ArchieWindow(ArchieProgram& program, const NetOptions& netOptions)
    : DialogWindow(nullptr, "Archie"), archie_(program), netOptions_(netOptions) {
  Text ipText = LoadNetConfig();
  if (!NetStartup(ipText)) {
    win::MessageBox(0, "Error loading TCP", "Archie", win::MB_OK);
    int code = EndNoSession("seekwell");
    process::WriteFailureReport();
    std::exit(code);
  }
  search_ = ReadSearchSettings();
  auto capacity = int16_t(std::max<int>(kViewCapacity, kViewLinesPerHit * search_.maxHits + 1));
  view = TextView::Create(this, kResultView, nullptr, 0, kSearchBarHeight, 200, 200, capacity);
  view->style |= win::WS_BORDER | win::WS_TABSTOP;
  SetViewFont("Courier", 9);
  busy = false;
  Text server = SettingValue("archie");
  if (server != NotFound) archie_.serverHost = server;

  OnMessage(win::WM_SIZE, [this](const win::Message& m) {
    PlaceView(win::LoWord(m.lParam), win::HiWord(m.lParam));
  });
  OnCommand(kSearchButton, [this](const win::Message&) { Search(); });
  OnCommand(kAbortButton, [this](const win::Message&) { Abort(); });
  OnMessage(kSocketMessage, [this](const win::Message&) { ProcessStep(); });
  OnMessage(win::WM_TIMER, [this](const win::Message&) { query.CheckRetransmit(); });
}

ArchieWindow::~ArchieWindow() { NetCleanup(); }

void ArchieWindow::SetupWindow() {
  DialogWindow::SetupWindow();
  SendDlgItemMessage(kExactBox, win::BM_SETCHECK, 1, 0);
  SendDlgItemMessage(kLongButton, win::BM_SETCHECK, 1, 0);
  win::Rect client = GetClientRect();
  PlaceView(client.Width(), client.Height());
  ResolveHostPort(archie_.serverHost, archie_.serverAddress, archie_.serverPort);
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
  OpenDatagram(archie_.serverAddress, 0, archie_.serverPort, socket, netOptions_);
  AsyncSelect(Handle(), kSocketMessage, winsock::FD_READ, socket);
  Text target = ControlText(kTargetEdit);
  bool exact = IsChecked(kExactBox);
  archie_.outputFormat = IsChecked(kShortButton) ? OutputFormat::Short : OutputFormat::Long;
  query.Init(socket);
  BuildArchieRequest(query, target, exact, search_.maxHits);
  timerId = win::SetTimer(Handle(), kRetransmitTimer, kRetransmitTickMs);
  ProcessStep();
}

void ArchieWindow::ProcessStep() {
  if (!busy || archie_.stepGuard) return;
  archie_.stepGuard = true;
  Text status = query.PollTransaction();
  if (!status.empty()) SetTitle(status);
  if (query.complete) {
    Text suffix = ControlText(kSuffixEdit);
    uint32_t hits = ListReply(query, view->model, suffix, archie_.outputFormat, search_.wholeErrors);
    query.Done();
    CloseSocket(socket);
    busy = false;
    if (timerId != 0) win::KillTimer(Handle(), kRetransmitTimer);
    SetTitle(ListedStatus(search_, hits));
  } else if (query.failed) {
    // A reply past what one may hold: the search ends as a failure.
    query.Done();
    CloseSocket(socket);
    busy = false;
    if (timerId != 0) win::KillTimer(Handle(), kRetransmitTimer);
    win::MessageBeep(win::MB_ICONEXCLAMATION);
    SetTitle("reply too large");
  }
  archie_.stepGuard = false;
}

void ArchieWindow::Abort() {
  if (!busy) {
    win::MessageBeep(win::MB_ICONEXCLAMATION);
    return;
  }
  query.Done();
  CloseSocket(socket);
  if (timerId != 0) win::KillTimer(Handle(), kRetransmitTimer);
  busy = false;
  SetTitle("aborted");
}
