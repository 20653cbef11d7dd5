#include "wellhead/ardp_server.h"

#include <algorithm>

#include "wellhead/archie_reply.h"

namespace {

// Idle connections are looked for at most this often.
constexpr int64_t kSweepMs = 1000;
// Asked of a client whose first reply datagrams cannot hold the whole reply, so that its
// retransmission, which acknowledges them, comes soon.
constexpr uint16_t kAcknowledgeSoonSeconds = 1;

}  // namespace

ArdpServer::ArdpServer(const ServerLimits& limits, QueryService& service)
    : limits_(limits), service_(service), limiter_(limits.destinationRate, limits.totalRate) {}

ArdpServer::Order& ArdpServer::StageOrder(Stage stage) {
  switch (stage) {
    case Stage::Gathering: return gathering_;
    case Stage::Queued: return queued_;
    case Stage::Answered: return answered_;
    case Stage::Done: break;
  }
  return done_;
}

void ArdpServer::SetStage(Connection& c, Stage stage) {
  Key key{c.client, c.id};
  StageOrder(c.stage).erase(c.inStage);
  c.stage = stage;
  Order& order = StageOrder(stage);
  c.inStage = order.insert(order.end(), key);
}

ArdpServer::Connection* ArdpServer::Create(const Endpoint& from, uint16_t id, int64_t nowMs) {
  if (connections_.size() >= limits_.maxConnections) Expire(nowMs);
  if (connections_.size() >= limits_.maxConnections && !EvictOldest()) return nullptr;
  AddressUse* use = &addresses_[ClientBlock(from)];
  if (use->connections.size() >= limits_.clientConnections) {
    if (!EvictOwn(*use)) return nullptr;
    use = &addresses_[ClientBlock(from)];  // the eviction may have left the address with none
  }
  Key key{from, id};
  Connection& c = connections_[key];
  c.client = from;
  c.id = id;
  c.createdAt = nowMs;
  c.lastSeen = nowMs;
  c.inAddress = use->connections.insert(use->connections.end(), key);
  c.inStage = gathering_.insert(gathering_.end(), key);
  return &c;
}

bool ArdpServer::EvictOldest() {
  // What costs least to lose first: a finished exchange, then a request still gathering
  // (its client sends it whole again), then a reply under way (a retransmission gets the
  // rest of it). Queries waiting in the queue are bounded by the queue itself.
  for (Order* order : {&done_, &gathering_, &answered_}) {
    if (order->empty()) continue;
    Erase(order->front());
    ++counters_.evicted;
    return true;
  }
  return false;
}

bool ArdpServer::EvictOwn(AddressUse& use) {
  // The address's oldest connection that is not waiting in the queue; at most its queued
  // share is passed over.
  for (const Key& key : use.connections) {
    if (connections_.at(key).stage == Stage::Queued) continue;
    Erase(key);
    ++counters_.evicted;
    return true;
  }
  return false;
}

void ArdpServer::Erase(Key key) {
  auto it = connections_.find(key);
  if (it == connections_.end()) return;
  Connection& c = it->second;
  StageOrder(c.stage).erase(c.inStage);
  auto use = addresses_.find(ClientBlock(c.client));
  if (use != addresses_.end()) {
    if (c.stage == Stage::Queued) --use->second.queued;
    use->second.connections.erase(c.inAddress);
    if (use->second.connections.empty()) addresses_.erase(use);
  }
  connections_.erase(it);
}

void ArdpServer::SendBackoff(const Endpoint& to, uint16_t id, int64_t nowMs,
                             std::vector<OutgoingDatagram>& out) {
  // Sequence 0 carries no reply: the client only takes the interval from it.
  ArdpHeader header;
  header.headerLength = kArdpBackoffHeaderLength;
  header.connectionId = id;
  header.backoff = limits_.backoffSeconds;
  std::string datagram = ArdpDatagram(header, {});
  // Beyond the byte rate a backoff is not sent either: the client resends anyway.
  if (!limiter_.Take(DestinationBlock(to), datagram.size(), nowMs)) return;
  counters_.bytesSent += datagram.size();
  out.push_back({to, std::move(datagram)});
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
  Key key{from, header.connectionId};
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

  if (c) {
    std::size_t index = header.packetSeq - 1u;
    bool held = index < c->parts.size() && c->held[index];
    bool stated = header.totalPackets != 0;
    bool same = held && c->parts[index] == text && (!stated || header.totalPackets == c->total);
    if (c->stage == Stage::Gathering) {
      // Only a datagram that cannot be part of the request gathered so far starts another.
      bool other = (held && c->parts[index] != text) ||
                   (stated && c->total != 0 && header.totalPackets != c->total) ||
                   (stated && c->parts.size() > header.totalPackets) ||
                   (c->total != 0 && header.packetSeq > c->total);
      if (other) {
        Erase(key);
        c = nullptr;
      }
    } else if (same) {
      // A copy of the request this connection holds.
      if (c->stage == Stage::Done) return Drop();  // its client has the whole reply
      c->bytesIn += length;
      c->lastSeen = nowMs;
      if (c->stage == Stage::Queued) {
        c->claimed = std::max(c->claimed, header.receivedThrough);
        return;
      }
      return Acknowledge(*c, header.receivedThrough, true, nowMs, out);
    } else {
      // Another request on the same connection id: a new query.
      Erase(key);
      c = nullptr;
    }
  }
  if (!c) {
    c = Create(from, header.connectionId, nowMs);
    if (!c) {
      SendBackoff(from, header.connectionId, nowMs, out);
      return Drop();
    }
  }
  c->bytesIn += length;
  c->lastSeen = nowMs;
  c->claimed = std::max(c->claimed, header.receivedThrough);
  Gather(*c, header.packetSeq, header.totalPackets, text, nowMs, out);
}

void ArdpServer::Gather(Connection& c, uint16_t seq, uint16_t total, std::string_view text,
                        int64_t nowMs, std::vector<OutgoingDatagram>& out) {
  if (total != 0) c.total = total;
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
  AddressUse& use = addresses_[ClientBlock(c.client)];
  if (queue_.size() >= limits_.queueLimit || use.queued >= limits_.clientQueued) {
    Endpoint client = c.client;
    uint16_t id = c.id;
    Erase({client, id});
    return SendBackoff(client, id, nowMs, out);
  }
  SetStage(c, Stage::Queued);
  ++use.queued;
  queue_.push_back({c.client, c.id});
}

void ArdpServer::AnswerNext(int64_t nowMs, std::vector<OutgoingDatagram>& out) {
  while (!queue_.empty()) {
    Key key = queue_.front();
    queue_.pop_front();
    auto it = connections_.find(key);
    if (it == connections_.end() || it->second.stage != Stage::Queued) continue;
    Connection& c = it->second;
    --addresses_[ClientBlock(c.client)].queued;
    std::string request;
    for (const std::string& part : c.parts) request += part;
    BuildPackets(c, service_.Answer(c.client, request));
    SetStage(c, Stage::Answered);
    c.lastSeen = nowMs;
    c.lastAnswered = nowMs;
    c.lastAnsweredFrom = c.claimed;
    ++counters_.answered;
    if (c.claimed >= 1) {
      // The request acknowledges datagrams of a reply this server sent and has since
      // forgotten; cut the same way, the rest of it follows.
      if (c.claimed >= c.packets.size()) return Finish(c);
      c.acknowledged = c.sentThrough = c.claimed;
      c.validated = true;
    }
    c.nextSend = uint16_t(c.acknowledged + 1);
    Pump(c, nowMs, out);
    return;
  }
}

void ArdpServer::BuildPackets(Connection& c, const std::string& text) {
  // The first datagram fits what one copy of the request allows (the bytes received so far
  // vary with retransmissions; the request's own do not), headers at their longest: the
  // cut is the same each time the reply is built.
  uint64_t requestBytes = 0;
  for (const std::string& part : c.parts) requestBytes += part.size() + kArdpRequestHeaderLength;
  uint64_t budget = requestBytes * limits_.amplification;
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
    c.packets.push_back(ArdpDatagram(header, pieces[i]));
  }
}

void ArdpServer::Finish(Connection& c) {
  // The reply is no longer needed; the request stays to recognise its late copies.
  SetStage(c, Stage::Done);
  c.packets.clear();
  c.packets.shrink_to_fit();
  c.waiting = false;
}

void ArdpServer::Acknowledge(Connection& c, uint16_t receivedThrough, bool repeat, int64_t nowMs,
                             std::vector<OutgoingDatagram>& out) {
  // An acknowledgement of datagrams never sent is forged or confused.
  if (receivedThrough > c.sentThrough) return Drop();
  if (receivedThrough >= 1) c.validated = true;
  bool advanced = receivedThrough > c.acknowledged;
  c.acknowledged = std::max(c.acknowledged, receivedThrough);
  if (c.acknowledged >= c.packets.size()) return Finish(c);  // the client holds the whole reply
  // A retransmitted request is answered with what it lacks, once per burst of copies.
  bool answer = advanced || (repeat && (receivedThrough != c.lastAnsweredFrom ||
                                        nowMs - c.lastAnswered >= limits_.repeatMs));
  if (!answer) return;
  c.lastAnswered = nowMs;
  c.lastAnsweredFrom = receivedThrough;
  // A retransmitted request asks for everything after its acknowledgement; an
  // acknowledgement alone only opens the window for what was not sent yet.
  uint16_t from = repeat ? receivedThrough : std::max(receivedThrough, c.sentThrough);
  c.nextSend = uint16_t(from + 1);
  Pump(c, nowMs, out);
}

void ArdpServer::Pump(Connection& c, int64_t nowMs, std::vector<OutgoingDatagram>& out) {
  uint64_t budget = c.bytesIn * limits_.amplification;
  AddressBlock prefix = DestinationBlock(c.client);
  for (; c.nextSend <= c.packets.size(); ++c.nextSend) {
    const std::string& packet = c.packets[c.nextSend - 1];
    if (c.validated ? c.nextSend > std::size_t(c.acknowledged) + limits_.window
                    : c.bytesOut + packet.size() > budget)
      return;
    if (!limiter_.Take(prefix, packet.size(), nowMs)) {
      if (!c.waiting) {
        c.waiting = true;
        ++counters_.held;
        std::deque<Key>& line = lines_[prefix];
        line.push_back({c.client, c.id});
        if (line.size() == 1) ready_.push({limiter_.ReadyAt(prefix, packet.size(), nowMs), prefix});
      }
      return;
    }
    out.push_back({c.client, packet});
    c.bytesOut += packet.size();
    counters_.bytesSent += packet.size();
    c.sentThrough = std::max<uint16_t>(c.sentThrough, c.nextSend);
    ++counters_.sent;
  }
}

int64_t ArdpServer::Tick(int64_t nowMs, std::vector<OutgoingDatagram>& out) {
  while (!ready_.empty() && ready_.top().first <= nowMs) {
    AddressBlock prefix = ready_.top().second;
    ready_.pop();
    auto line = lines_.find(prefix);
    if (line == lines_.end()) continue;
    std::deque<Key>& keys = line->second;
    while (!keys.empty()) {
      auto it = connections_.find(keys.front());
      if (it == connections_.end() || !it->second.waiting) {
        keys.pop_front();  // forgotten, or done, since it joined the line
        continue;
      }
      Connection& c = it->second;
      c.waiting = false;
      Pump(c, nowMs, out);
      if (c.waiting) {
        // Still held back: it keeps its place at the front, the line waits again.
        keys.pop_back();  // the place Pump took at the end
        const std::string& packet = c.packets[c.nextSend - 1];
        ready_.push({limiter_.ReadyAt(prefix, packet.size(), nowMs), prefix});
        break;
      }
      keys.pop_front();
    }
    if (keys.empty()) lines_.erase(line);
  }
  int64_t wake = Expire(nowMs);
  if (!ready_.empty() && (wake < 0 || ready_.top().first < wake)) wake = ready_.top().first;
  return wake;
}

int64_t ArdpServer::Expire(int64_t nowMs) {
  if (nowMs >= nextSweep_) {
    std::vector<Key> idle;
    for (const auto& [key, c] : connections_) {
      // A request still gathering is not kept alive by its own copies.
      int64_t since = c.stage == Stage::Gathering ? c.createdAt : c.lastSeen;
      if (c.stage != Stage::Queued && nowMs - since >= limits_.lingerMs) idle.push_back(key);
    }
    for (const Key& key : idle) Erase(key);
    limiter_.Sweep(nowMs);
    nextSweep_ = nowMs + kSweepMs;
  }
  return connections_.empty() && ready_.empty() ? -1 : nextSweep_;
}
