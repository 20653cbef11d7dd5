#pragma once
// The route tracer's program-wide values.
#include <cstdint>

#include "netlib/address.h"
#include "netlib/net_address.h"
#include "netlib/netsocket.h"
#include "netlib/text.h"

constexpr uint16_t kFirstProbePort = 33434;
constexpr uint16_t kAnswerSize = 1032;

struct TracerState {
  Text hostText;                 // host name or dotted quad; a ":" and port after it are ignored
  NetAddress destAddress;        // IPv4 0: the host could not be resolved
  uint16_t probePort = kFirstProbePort;  // UDP port of the current hop's probes
  int16_t maxHops = 60;
  int16_t waitSeconds = 10;      // how long each probe waits for its answer
  int16_t probesPerHop = 1;
  bool pingMode = false;         // probes are ICMP echo requests
  bool noNames = false;          // no reverse name lookups
  bool traceDone = false;        // the destination or an unreachable message has been seen
  bool stopRequested = false;    // Escape has been pressed
  int16_t hop = 0;               // current TTL, 1 .. maxHops
  int16_t probe = 0;             // current probe, 1 .. probesPerHop
  uint8_t answer[kAnswerSize]{}; // the ICMP (ICMPv6) message last read: byte 0 type, byte 1 code
  NetAddress answerFrom;         // source of the message last read
  NetAddress lineAddress;        // the answering address last printed on this hop's line
  int32_t probeStart = 0;        // PC timer ticks
  int32_t deadline = 0;
  int32_t elapsedTicks = 0;
  Text hostName;                 // result of the reverse lookup
  NetSocket listenSocket;        // raw ICMP, opened once; every answer is read from it
  NetSocket probeSocket;         // datagram socket of the current hop
  // Beyond the classic tracer: times from the monotonic clock, in ms with three decimals.
  bool precise = false;
  int64_t probeStartNs = 0;
  int64_t elapsedNs = 0;
};
