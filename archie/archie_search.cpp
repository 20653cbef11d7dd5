#include "archie/archie_search.h"

#include "archie/archie_query.h"
#include "archie/reply_listing.h"

void ArchieSearch::FindServer() {
  net_.ResolveHostPort(program_.serverHost, program_.serverAddress, program_.serverPort);
}

void ArchieSearch::Start(const Text& target, bool exact, uint16_t maxHits,
                         winsock::HWND window, unsigned message) {
  // An address that is not known leaves the socket unconnected: the request then goes
  // nowhere and is sent again at each deadline, as for a server that does not answer.
  link_.Open(program_.serverAddress, program_.serverPort);
  net_.AsyncSelect(window, uint16_t(message), winsock::FD_READ, link_.socket);
  query.Init();
  BuildArchieRequest(query, target, exact, maxHits);
}

uint32_t ArchieSearch::ListAndEnd(TextViewModel& view, const Text& suffix, OutputFormat format,
                                  bool wholeErrors) {
  uint32_t hits = ListReply(query, view, suffix, format, wholeErrors);
  End();
  return hits;
}

void ArchieSearch::End() {
  query.Done();
  link_.Close();
}
