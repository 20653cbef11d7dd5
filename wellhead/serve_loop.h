#pragma once
// `wellhead serve`: the UDP socket, the signals and the one loop that blocks in ppoll until
// a datagram, a signal or the next deadline of the server.
#include <ostream>
#include <string>

#include "wellhead/archie_service.h"
#include "wellhead/ardp_server.h"

struct ServeOptions {
  std::string database;
  Endpoint listen{0x7f000001, 1525};
  ServerLimits limits;
  ServiceSettings service;
};

// Runs until SIGTERM or SIGINT (exit code 0); 5 when the index or the address cannot be
// opened. SIGHUP reads the index again (the old one stays when that fails).
int RunServer(const ServeOptions& options, std::ostream& log, std::ostream& err);
