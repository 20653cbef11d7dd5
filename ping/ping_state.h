#pragma once
// The program-wide values of knockle; main owns them.
#include <cstdint>

#include "netlib/address.h"
#include "netlib/net_address.h"
#include "netlib/deadline.h"
#include "netlib/netsocket.h"
#include "netlib/text.h"
#include "ping/ping_settings.h"
#include "ping/ping_statistics.h"

constexpr uint16_t kReplyBufferSize = 512;
constexpr uint16_t kMaxPayload = 1024;

struct PingState {
  Text hostText;
  Text periodText;
  NetAddress hostAddress;  // IPv4 0 when unresolved; an IPv6 host pings with ICMPv6
  NetSocket icmpSocket;
  uint16_t sequence = 1;
  uint16_t payloadSize = 20;
  uint16_t expectedSequence = 1;
  TickTime sendTime = 0;
  TickTime deadline = 0;
  uint8_t reply[kReplyBufferSize]{};
  uint16_t replyLength = 0;
  // Kept unrounded for the key steps; periodMs has the 16-bit type that RoundPeriod returns.
  double period = 1000;  // milliseconds
  uint16_t periodMs = 1000;
  uint8_t lastKey = ' ';

  // Beyond the classic program: the additions switched on, the requests made (sent or
  // not), what the summary counts, and the monotonic moments of the current request
  // and of the end of the last send (which a user other than root waits 2 ms after).
  PingAdditions additions;
  uint64_t requestsMade = 0;
  PingStatistics statistics;
  int64_t sendNs = 0;
  int64_t lastSentNs = 0;
  bool summaryShown = false;
};
