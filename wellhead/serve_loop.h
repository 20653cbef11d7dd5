#pragma once
// `wellhead serve`: the UDP socket, the signals, and the threads that answer.
//
// One thread receives every datagram and hands it to the shard of its client's network (the
// destination the byte rates count, an IPv4 /24 or an IPv6 /56): each shard is a thread with
// an ARDP server of its own, so a client's connections, its shares of the limits and its byte
// rate all live in one place. The shards answer from the one index in memory, and a query that must read
// every name shares its scan out to a pool of helper threads (one fewer than the shards);
// the main thread waits for the signals and, on SIGHUP, reads the index again beside them
// and swaps it in for all at once, so queries go on being answered while it loads.
#include <ostream>
#include <string>

#include "wellhead/archie_service.h"
#include "wellhead/ardp_server.h"

struct ServeOptions {
  std::string database;
  Endpoint listen{0x7f000001, 1525};
  ServerLimits limits;  // for the whole server; the table, queue and total rate are shared out
  ServiceSettings service;
  unsigned threads = 0; // answering threads; 0: one per core this process may run on
};

// The limits of one of `shards` shards: the connection table, the queue and the total byte
// rate divided among them (rounded up); what is per address or per destination unchanged.
ServerLimits ShardLimits(const ServerLimits& limits, unsigned shards);

// Runs until SIGTERM or SIGINT (exit code 0); 5 when the index or the address cannot be
// opened. SIGHUP reads the index again (the old one stays when that fails).
int RunServer(const ServeOptions& options, std::ostream& log, std::ostream& err);
