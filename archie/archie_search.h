#pragma once
// seekwell's search apart from its window: the server's lookup, one query at a time over the
// network object (the socket, its notifications to the window), and the listing of its reply.
// The window keeps what the user sees: the busy flag, the title, the timer, the beeps.
#include <cstdint>

#include "archie/archie_link_record.h"
#include "archie/ardp_link.h"
#include "archie/ardp_transaction.h"
#include "archie/textview/textview_model.h"
#include "netlib/address.h"
#include "netlib/datagram_net.h"
#include "netlib/text.h"

// There is no public Archie server left: by default seekwell asks one on this
// machine; the setting "archie" (HOST or HOST:PORT) names another.
inline const Text kDefaultServerHost = "localhost";
constexpr uint16_t kArchiePort = 1525;

struct ArchieProgram {
  Text serverHost = kDefaultServerHost;
  uint16_t serverPort = kArchiePort;
  NetAddress serverAddress;  // IPv4 0 when unresolved
  OutputFormat outputFormat = OutputFormat::Long;
  bool stepGuard = false;  // the process step is running
};

class ArchieSearch {
 public:
  ArchieSearch(DatagramNet& net, ArchieProgram& program)
      : net_(net), program_(program), link_(net, query) {}

  // Looks up the server the program names (HOST or HOST:PORT) into its address and port.
  void FindServer();

  // Opens the query socket towards the server, its datagrams announced to `window` as
  // `message`, and writes the request for `target` (exact: match type "=", else "R").
  void Start(const Text& target, bool exact, uint16_t maxHits, winsock::HWND window,
             unsigned message);

  // Over the query socket: see ArdpLink.
  Text PollTransaction() { return link_.PollTransaction(); }
  bool CheckRetransmit() { return link_.CheckRetransmit(); }

  bool Complete() const { return query.complete; }
  bool Failed() const { return query.failed; }

  // Lists the complete reply in `view` (see ListReply) and ends the search; the entries the
  // reply held.
  uint32_t ListAndEnd(TextViewModel& view, const Text& suffix, OutputFormat format,
                      bool wholeErrors);

  // Frees the query and closes its socket (a completed, failed or aborted search).
  void End();

  ArdpTransaction query;

 private:
  DatagramNet& net_;
  ArchieProgram& program_;
  ArdpLink link_;
};
