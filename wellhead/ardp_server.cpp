#include "wellhead/ardp_server.h"

#include <algorithm>

#include "archie/ardp_header.h"
#include "wellhead/archie_reply.h"

namespace {

// Idle connections are looked for at most this often.
constexpr int64_t kSweepMs = 1000;
// Asked of a client whose first reply datagrams cannot hold the whole reply, so that its
// retransmission, which acknowledges them, comes soon.
constexpr uint16_t kAcknowledgeSoonSeconds = 1;

std::string Datagram(const ArdpHeader& header, std::string_view text) {
  uint8_t bytes[kArdpNoHeaderFrom];
  uint16_t length = WriteHeader(header, bytes);
  std::string datagram(reinterpret_cast<const char*>(bytes), length);
  datagram.append(text);
  return datagram;
}

}  // namespace

ArdpServer::ArdpServer(const ServerLimits& limits, QueryService& service)
    : limits_(limits), service_(service) {}

ArdpServer::Connection* ArdpServer::Create(const Endpoint& from, uint16_t id, int64_t nowMs) {
  if (connections_.size() >= limits_.maxConnections) Expire(nowMs);
  if (connections_.size() >= limits_.maxConnections && !EvictOne(nullptr)) return nullptr;
  AddressUse& use = addresses_[from.address];
  if (use.connections >= limits_.clientConnections && !EvictOne(&from.address)) return nullptr;
  ++addresses_[from.address].connections;
  Connection& c = connections_[Key(from, id)];
  c.client = from;
  c.id = id;
  c.lastSeen = nowMs;
  return &c;
}

bool ArdpServer::EvictOne(const uint32_t* address) {
  // Only a connection whose whole reply has gone out: it costs memory, no more work, and
  // a retransmission that finds it gone is answered by running the query again.
  auto oldest = connections_.end();
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    const Connection& c = it->second;
    if (c.stage != Stage::Answered || c.sentThrough < c.packets.size()) continue;
    if (address && c.client.address != *address) continue;
    if (oldest == connections_.end() || c.lastSeen < oldest->second.lastSeen) oldest = it;
  }
  if (oldest == connections_.end()) return false;
  Erase(oldest->first);
  return true;
}

void ArdpServer::Erase(uint64_t key) {
  auto it = connections_.find(key);
  if (it == connections_.end()) return;
  auto use = addresses_.find(it->second.client.address);
  if (use != addresses_.end()) {
    if (it->second.stage == Stage::Queued) --use->second.queued;
    if (--use->second.connections == 0) addresses_.erase(use);
  }
  connections_.erase(it);
}

void ArdpServer::SendBackoff(const Endpoint& to, uint16_t id, std::vector<OutgoingDatagram>& out) {
  // Sequence 0 carries no reply: the client only takes the interval from it.
  ArdpHeader header;
  header.headerLength = kArdpBackoffHeaderLength;
  header.connectionId = id;
  header.backoff = limits_.backoffSeconds;
  out.push_back({to, Datagram(header, {})});
  ++counters_.backoffs;
  ++counters_.sent;
}

void ArdpServer::Receive(const Endpoint& from, const uint8_t* data, std::size_t length,
                         int64_t nowMs, std::vector<OutgoingDatagram>& out) {
  ++counters_.received;
  if (length == 0 || length > kArdpMaxDatagram) return Drop();
  ArdpHeader header = ReadHeader(data, uint16_t(length));
  // Without a header (length 0) there is no connection to answer on; a shorter one lacks
  // the sequence number.
  if (header.headerLength < kArdpRequestHeaderLength || header.headerLength > length) return Drop();
  std::string_view text(reinterpret_cast<const char*>(data) + header.headerLength,
                        length - header.headerLength);
  uint64_t key = Key(from, header.connectionId);
  auto found = connections_.find(key);
  Connection* c = found == connections_.end() ? nullptr : &found->second;

  if (header.packetSeq == 0) {
    // An acknowledgement alone: only for a reply under way.
    if (!text.empty() || !c || c->stage != Stage::Answered) return Drop();
    c->bytesIn += length;
    c->lastSeen = nowMs;
    return Acknowledge(*c, header.receivedThrough, false, nowMs, out);
  }
  if (header.packetSeq > limits_.maxRequestPackets || header.totalPackets > limits_.maxRequestPackets ||
      (header.totalPackets != 0 && header.packetSeq > header.totalPackets))
    return Drop();

  if (c && c->stage == Stage::Answered) {
    std::size_t index = header.packetSeq - 1u;
    bool same = index < c->parts.size() && c->parts[index] == text &&
                (header.totalPackets == 0 || header.totalPackets == c->total);
    if (same) {
      c->bytesIn += length;
      c->lastSeen = nowMs;
      return Acknowledge(*c, header.receivedThrough, true, nowMs, out);
    }
    // Another request on the same connection id: a new query.
    Erase(key);
    c = nullptr;
  }
  if (!c) {
    c = Create(from, header.connectionId, nowMs);
    if (!c) {
      SendBackoff(from, header.connectionId, out);
      return Drop();
    }
  }
  c->bytesIn += length;
  c->lastSeen = nowMs;
  if (c->stage == Stage::Queued) return;  // a repeat while the query waits
  Gather(*c, header.packetSeq, header.totalPackets, text, out);
}

void ArdpServer::Gather(Connection& c, uint16_t seq, uint16_t total, std::string_view text,
                        std::vector<OutgoingDatagram>& out) {
  if (total != 0) {
    if (c.total != 0 && c.total != total) return Drop();
    if (c.parts.size() > total) return Drop();  // a part beyond the total was held
    c.total = total;
  }
  if (seq > c.parts.size()) {
    c.parts.resize(seq);
    c.held.resize(seq, false);
  }
  if (!c.held[seq - 1]) {
    c.parts[seq - 1] = text;
    c.held[seq - 1] = true;
  }
  if (c.total == 0 || c.parts.size() != c.total ||
      !std::all_of(c.held.begin(), c.held.end(), [](bool h) { return h; }))
    return;
  AddressUse& use = addresses_[c.client.address];
  if (queue_.size() >= limits_.queueLimit || use.queued >= limits_.clientQueued) {
    Endpoint client = c.client;
    uint16_t id = c.id;
    Erase(Key(client, id));
    return SendBackoff(client, id, out);
  }
  c.stage = Stage::Queued;
  ++use.queued;
  queue_.push_back(Key(c.client, c.id));
}

void ArdpServer::AnswerNext(int64_t nowMs, std::vector<OutgoingDatagram>& out) {
  while (!queue_.empty()) {
    uint64_t key = queue_.front();
    queue_.pop_front();
    auto it = connections_.find(key);
    if (it == connections_.end() || it->second.stage != Stage::Queued) continue;
    Connection& c = it->second;
    --addresses_[c.client.address].queued;
    std::string request;
    for (const std::string& part : c.parts) request += part;
    BuildPackets(c, service_.Answer(c.client, request));
    c.stage = Stage::Answered;
    c.lastSeen = nowMs;
    c.lastAnswered = nowMs;
    c.lastAnsweredFrom = 0;
    ++counters_.answered;
    SendFrom(c, 1, out);
    return;
  }
}

void ArdpServer::BuildPackets(Connection& c, const std::string& text) {
  uint64_t budget = c.bytesIn * limits_.amplification;
  std::size_t first = std::size_t(std::min<uint64_t>(budget, kArdpMaxDatagram));
  first = first > kArdpBackoffHeaderLength ? first - kArdpBackoffHeaderLength : 0;
  std::vector<std::string> pieces =
      SplitReplyText(text, first, kArdpMaxDatagram - kArdpReplyHeaderLength);
  uint64_t whole = 0;
  for (const std::string& piece : pieces) whole += piece.size() + kArdpReplyHeaderLength;
  ArdpHeader header;
  header.connectionId = c.id;
  header.totalPackets = uint16_t(pieces.size());
  header.receivedThrough = c.total;
  c.packets.clear();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    header.packetSeq = uint16_t(i + 1);
    bool askAcknowledgement = i == 0 && whole > budget;
    header.headerLength = askAcknowledgement ? kArdpBackoffHeaderLength : kArdpReplyHeaderLength;
    header.backoff = askAcknowledgement ? kAcknowledgeSoonSeconds : 0;
    c.packets.push_back(Datagram(header, pieces[i]));
  }
}

void ArdpServer::Acknowledge(Connection& c, uint16_t receivedThrough, bool repeat, int64_t nowMs,
                             std::vector<OutgoingDatagram>& out) {
  // An acknowledgement of datagrams never sent is forged or confused.
  if (receivedThrough > c.sentThrough) return Drop();
  if (receivedThrough >= 1) c.validated = true;
  bool advanced = receivedThrough > c.acknowledged;
  c.acknowledged = std::max(c.acknowledged, receivedThrough);
  if (c.acknowledged >= c.packets.size()) {
    Erase(Key(c.client, c.id));  // the client holds the whole reply
    return;
  }
  // A retransmitted request is answered with what it lacks, once per burst of copies.
  bool answer = advanced || (repeat && (receivedThrough != c.lastAnsweredFrom ||
                                        nowMs - c.lastAnswered >= limits_.repeatMs));
  if (!answer) return;
  c.lastAnswered = nowMs;
  c.lastAnsweredFrom = receivedThrough;
  // A retransmitted request asks for everything after its acknowledgement; an
  // acknowledgement alone only opens the window for what was not sent yet.
  uint16_t from = repeat ? receivedThrough : std::max(receivedThrough, c.sentThrough);
  SendFrom(c, uint16_t(from + 1), out);
}

void ArdpServer::SendFrom(Connection& c, uint16_t first, std::vector<OutgoingDatagram>& out) {
  uint64_t budget = c.bytesIn * limits_.amplification;
  for (std::size_t seq = first; seq <= c.packets.size(); ++seq) {
    const std::string& packet = c.packets[seq - 1];
    if (c.validated ? seq > std::size_t(c.acknowledged) + limits_.window
                    : c.bytesOut + packet.size() > budget)
      break;
    out.push_back({c.client, packet});
    c.bytesOut += packet.size();
    c.sentThrough = std::max<uint16_t>(c.sentThrough, uint16_t(seq));
    ++counters_.sent;
  }
}

int64_t ArdpServer::Expire(int64_t nowMs) {
  if (nowMs >= nextSweep_) {
    std::vector<uint64_t> idle;
    for (const auto& [key, c] : connections_) {
      if (c.stage != Stage::Queued && nowMs - c.lastSeen >= limits_.lingerMs) idle.push_back(key);
    }
    for (uint64_t key : idle) Erase(key);
    nextSweep_ = nowMs + kSweepMs;
  }
  return connections_.empty() ? -1 : nextSweep_;
}
