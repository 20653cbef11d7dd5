#pragma once
// seekwell's main window: the search bar and the result view, the window title
// as the status line, and the handlers that run one search at a time.
#include <cstdint>

#include "archie/archie_link_record.h"
#include "archie/ardp_transaction.h"
#include "archie/search_settings.h"
#include "netlib/address.h"
#include "netlib/netsocket.h"
#include "netlib/text.h"
#include "platform/window/application.h"
#include "platform/window/dialog.h"

class TextView;

// There is no public Archie server left: by default seekwell asks one on this
// machine; the setting "archie" (HOST or HOST:PORT) names another.
inline const Text kDefaultServerHost = "localhost";
constexpr uint16_t kArchiePort = 1525;
constexpr unsigned kSocketMessage = 1124;  // WM_USER + 100: a datagram to read
constexpr uint16_t kRetransmitTimer = 1;
constexpr unsigned kRetransmitTickMs = 500;

struct ArchieProgram {
  Text serverHost = kDefaultServerHost;
  uint16_t serverPort = kArchiePort;
  IpAddress serverAddress = 0;
  OutputFormat outputFormat = OutputFormat::Long;
  bool stepGuard = false;  // the process step is running
};

class ArchieWindow : public win::DialogWindow {
 public:
  // The window keeps the program's values in `program` and opens its query sockets
  // with `netOptions`.
  ArchieWindow(ArchieProgram& program, const NetOptions& netOptions);
  ~ArchieWindow() override;
  void SetupWindow() override;
  bool CanClose() override;

  TextView* view = nullptr;
  bool busy = false;
  ArdpTransaction query;
  NetSocket socket;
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
  NetOptions netOptions_;
  SearchSettings search_;
};

class SeekwellApp : public win::Application {
 public:
  SeekwellApp(ArchieProgram& program, const NetOptions& netOptions)
      : Application("Seekwell"), program_(program), netOptions_(netOptions) {}
  void InitMainWindow() override;

 private:
  ArchieProgram& program_;
  NetOptions netOptions_;
};
