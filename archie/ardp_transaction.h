#pragma once
// One Archie query over ARDP: the request datagrams, their retransmission with a
// doubling interval, and the reply datagrams collected in order until complete.
#include <cstddef>
#include <cstdint>

#include "archie/ardp_packet_list.h"
#include "archie/archie_clock.h"
#include "netlib/deadline.h"
#include "netlib/netsocket.h"
#include "netlib/text.h"

// A request datagram stays below this many bytes, header included.
constexpr uint16_t kArdpRequestLimit = 1024;
constexpr uint16_t kArdpFirstTimeoutSeconds = 5;
// The most one reply may hold, as the datagrams kept take it (each a whole ArdpPacket), and
// so the largest total a server may state: a server sending 65,535 distinct datagrams that
// never complete a reply would otherwise hold 94 MB.
constexpr std::size_t kArdpReplyMostBytes = 4 << 20;
constexpr std::size_t kArdpReplyMostDatagrams = kArdpReplyMostBytes / sizeof(ArdpPacket);

// Length of the packet's header: byte 0 when below 20, else 0 (no header).
uint16_t HeaderLength(const ArdpPacket& packet);

class ArdpTransaction {
 public:
  ArdpTransaction();

  // Starts a new query on the window's datagram socket (connected to the server;
  // not owned). The first CheckRetransmit sends at once.
  void Init(NetSocket& socket);

  // Appends one request line (at most 255 bytes) whole to a request datagram.
  void AppendRequestLine(const Text& text);

  // Sends request packets first..last (first below 1 counts as 1) with the
  // current acknowledgement in their headers.
  void SendRequestPackets(uint16_t first);

  // Sends the whole request when the deadline has passed; true if it did.
  bool CheckRetransmit();

  // Reads at most one reply datagram; the status text ("3 timeout 10"), or the
  // empty text when none was waiting.
  Text ReceiveStep();

  // "query" when the request went out now, else the result of ReceiveStep.
  Text PollTransaction();

  // Frees both packet lists.
  void Done();

  NetSocket* socket = nullptr;
  PacketList replies;
  PacketList request;
  uint16_t connectionId = 0;
  bool complete = false;
  // The reply went past what one may hold: the query has failed, nothing more is kept.
  bool failed = false;
  uint16_t timeoutSeconds = kArdpFirstTimeoutSeconds;
  uint16_t expectedTotal = 0;
  TickTime deadline = 0;

  // State of the result listing.
  Text lastHost;
  Text lastLocation;
  CalendarDate today;
  uint32_t linksRead = 0;  // LINK lines read since the rewind

 private:
  void MoveDeadline();
  bool sending_ = false;
};
