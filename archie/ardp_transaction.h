#pragma once
// One Archie query over ARDP: the request datagrams, their retransmission with a
// doubling interval, and the reply datagrams collected in order until complete.
// No I/O: what is to be sent is handed out, what arrived is handed in (ardp_link.h
// carries both over a socket).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archie/ardp_packet_list.h"
#include "netlib/deadline.h"
#include "netlib/text.h"
#include "protocol/ardp_header.h"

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

// Datagrams to send, each a copy: sending may let a window message end the query.
using OutgoingDatagrams = std::vector<std::vector<uint8_t>>;

class ArdpTransaction {
 public:
  ArdpTransaction();

  // Starts a new query. The first CheckRetransmit sends at once.
  void Init();

  // Appends one request line (at most 255 bytes) whole to a request datagram.
  void AppendRequestLine(const Text& text);

  // Request packets first..last (first below 1 counts as 1) with the current
  // acknowledgement in their headers, added to `out`.
  void SendRequestPackets(uint16_t first, OutgoingDatagrams& out);

  // When the deadline has passed: the whole request into `out`, the deadline moved on and
  // the interval doubled; true if it did.
  bool CheckRetransmit(OutgoingDatagrams& out);

  // One received datagram of `length` bytes; the status text ("3 timeout 10"), or the
  // empty text for one longer than the largest datagram (it counts as none).
  Text ReceiveStep(const uint8_t* data, std::size_t length);

  // Frees both packet lists.
  void Done();

  PacketList replies;
  PacketList request;
  uint16_t connectionId = 0;
  bool complete = false;
  // The reply went past what one may hold: the query has failed, nothing more is kept.
  bool failed = false;
  uint16_t timeoutSeconds = kArdpFirstTimeoutSeconds;
  uint16_t expectedTotal = 0;
  TickTime deadline = 0;

 private:
  void MoveDeadline();
};
