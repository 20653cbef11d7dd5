#pragma once
// seekwell's main window: the search bar and the result view, the window title
// as the status line, and the handlers that run one search at a time.
#include <cstdint>

#include "archie/archie_search.h"
#include "archie/search_settings.h"
#include "netlib/datagram_net.h"
#include "netlib/text.h"
#include "platform/window/application.h"
#include "platform/window/dialog.h"

class TextView;

constexpr unsigned kSocketMessage = 1124;  // WM_USER + 100: a datagram to read
constexpr uint16_t kRetransmitTimer = 1;
constexpr unsigned kRetransmitTickMs = 500;

class ArchieWindow : public win::DialogWindow {
 public:
  // The window keeps the program's values in `program` and searches over `net` (its
  // session already started).
  ArchieWindow(ArchieProgram& program, DatagramNet& net);
  void SetupWindow() override;
  bool CanClose() override;

  TextView* view = nullptr;
  bool busy = false;
  uint16_t timerId = 0;

 private:
  void PlaceView(int width, int height);
  void Search();
  void ProcessStep();
  void Abort();
  void SetTitle(const Text& text);
  Text ControlText(int id);
  bool IsChecked(int id);

  ArchieProgram& archie_;
  ArchieSearch search_;
  SearchSettings settings_;
};

// The application: once the display is open, the network's session, then the window.
class SeekwellApp : public win::Application {
 public:
  SeekwellApp(ArchieProgram& program, DatagramNet& net)
      : Application("Seekwell"), program_(program), net_(net) {}
  // A session that does not start is said in a message box and recorded as the failure
  // (exit code 5); the application then ends without a window.
  void InitMainWindow() override;
  bool SessionStarted() const { return sessionStarted_; }

 private:
  ArchieProgram& program_;
  DatagramNet& net_;
  bool sessionStarted_ = false;
};

// seekwell from its settings read to its window closed, over `net`: the exit code, the
// failure's line (if any) written to standard error.
int RunSeekwell(ArchieProgram& program, DatagramNet& net);
