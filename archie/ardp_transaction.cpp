#include "archie/ardp_transaction.h"

#include <algorithm>
#include <memory>

namespace {

bool DeadlineReached(TickTime deadline, TickTime now) { return int32_t(deadline - now) <= 0; }

}  // namespace

uint16_t HeaderLength(const ArdpPacket& packet) {
  return packet.data[0] < kArdpNoHeaderFrom ? packet.data[0] : 0;
}

ArdpTransaction::ArdpTransaction() = default;

void ArdpTransaction::Init() {
  TickTime now = TickCount();
  connectionId = uint16_t(now);
  replies.Clear();
  request.Clear();
  request.header.headerLength = kArdpRequestHeaderLength;
  timeoutSeconds = kArdpFirstTimeoutSeconds;
  expectedTotal = 0;
  deadline = now;
  complete = false;
  failed = false;
}

void ArdpTransaction::AppendRequestLine(const Text& line) {
  Text text = CutText(line);
  if (request.Empty() || request.Last().length + text.size() >= kArdpRequestLimit) {
    auto packet = std::make_unique<ArdpPacket>();
    packet->seq = uint16_t(request.Count() + 1);
    request.Insert(std::move(packet));
  }
  ArdpPacket& last = request.Last();
  if (last.length == 0) last.length = request.header.headerLength;
  std::copy(text.begin(), text.end(), last.data.begin() + last.length);
  last.length = uint16_t(last.length + text.size());
}

void ArdpTransaction::SendRequestPackets(uint16_t first, OutgoingDatagrams& out) {
  if (first < 1) first = 1;
  std::size_t count = request.Count();
  for (std::size_t i = first; i <= count; ++i) {
    request.header.connectionId = connectionId;
    request.header.packetSeq = uint16_t(i);
    request.header.totalPackets = i == count ? uint16_t(count) : 0;
    ArdpPacket& packet = request.At(i - 1);
    WriteHeader(request.header, packet.data.data());
    out.emplace_back(packet.data.begin(), packet.data.begin() + packet.length);
  }
}

bool ArdpTransaction::CheckRetransmit(OutgoingDatagrams& out) {
  if (!DeadlineReached(deadline, TickCount())) return false;
  SendRequestPackets(1, out);
  // Moved before the datagrams go out: sending lets window messages run, and with them the
  // timer that calls this, which must not send them twice and double twice.
  MoveDeadline();
  // The interval stops growing at the largest value its 16 bits hold.
  if (timeoutSeconds <= UINT16_MAX / 2) timeoutSeconds = uint16_t(timeoutSeconds * 2);
  return true;
}

void ArdpTransaction::MoveDeadline() {
  deadline = TickCount() + TickTime(timeoutSeconds) * 1000;
}

Text ArdpTransaction::ReceiveStep(const uint8_t* data, std::size_t length) {
  if (length > kArdpMaxDatagram) return Text();
  auto packet = std::make_unique<ArdpPacket>();
  std::copy(data, data + length, packet->data.begin());
  packet->length = uint16_t(length);

  replies.header = ReadHeader(packet->data.data(), packet->length);
  const ArdpHeader& header = replies.header;
  if (header.backoff != 0) timeoutSeconds = header.backoff;
  Text status = IntToText(header.packetSeq) + " timeout " + IntToText(timeoutSeconds);
  if (header.totalPackets != 0) expectedTotal = header.totalPackets;
  if (failed) return status;

  uint16_t headerConnection = header.connectionId == 0 ? connectionId : header.connectionId;
  if (connectionId == 0) connectionId = headerConnection;
  if (headerConnection == connectionId && (header.packetSeq != 0 || header.headerLength == 0)) {
    // A stated total, or datagrams held, past what one reply may hold end the query.
    if ((header.totalPackets != 0 && expectedTotal > kArdpReplyMostDatagrams) ||
        (replies.Count() >= kArdpReplyMostDatagrams && !replies.Holds(header.packetSeq))) {
      failed = true;
      complete = false;
      replies.Clear();
      return status;
    }
    packet->seq = header.packetSeq;
    replies.Insert(std::move(packet));  // a duplicate is freed
  }

  // The unbroken run 1, 2, ... held so far only grows: it moves on from where it stood,
  // so a flood of datagrams costs no rescan of the list for each one.
  uint16_t& through = request.header.receivedThrough;
  while (through < UINT16_MAX && replies.Holds(uint16_t(through + 1))) ++through;
  complete = !replies.Empty() && request.header.receivedThrough == expectedTotal;
  MoveDeadline();
  return status;
}

void ArdpTransaction::Done() {
  replies.Clear();
  request.Clear();
}
