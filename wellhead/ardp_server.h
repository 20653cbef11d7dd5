#pragma once
// The server side of ARDP (version 0 headers): request datagrams gathered per connection
// (client address, port and connection id) until the request is whole, the reply cut into
// numbered datagrams, and the reply sent and resent from what the client acknowledges.
//
// Limits: until a client acknowledges a reply datagram it gets no more reply bytes than
// `amplification` times the request bytes it sent, so a forged source address cannot turn
// the server into an amplifier; each address has a share of the connections and of the
// query queue; a full queue answers with a backoff datagram instead of queueing.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

constexpr std::size_t kArdpMaxDatagram = 1472;
constexpr uint8_t kArdpReplyHeaderLength = 9;     // connection, sequence, total, received-through
constexpr uint8_t kArdpBackoffHeaderLength = 11;  // the same and backoff

struct Endpoint {
  uint32_t address = 0;  // IPv4, host order
  uint16_t port = 0;
  bool operator==(const Endpoint&) const = default;
};

struct ServerLimits {
  uint32_t amplification = 3;     // reply bytes per request byte before an acknowledgement
  uint16_t window = 32;           // datagrams sent past the client's acknowledgement
  uint16_t maxRequestPackets = 16;
  std::size_t clientConnections = 16;  // connections of one address still at work
  std::size_t clientQueued = 4;        // queries of one address waiting to be answered
  std::size_t maxConnections = 4096;
  std::size_t queueLimit = 64;         // queries waiting; beyond, new ones get a backoff
  uint16_t backoffSeconds = 2;         // asked of clients while the queue is full
  int64_t lingerMs = 30000;            // a connection is forgotten this long after its last datagram
  int64_t repeatMs = 500;              // the same request again sooner than this is not answered again
};

// What turns a whole request into reply text.
class QueryService {
 public:
  virtual ~QueryService() = default;
  virtual std::string Answer(const Endpoint& client, std::string_view request) = 0;
};

struct OutgoingDatagram {
  Endpoint to;
  std::string bytes;
};

struct ServerCounters {
  uint64_t received = 0;
  uint64_t dropped = 0;   // malformed, foreign, too long, or beyond a limit
  uint64_t answered = 0;  // queries answered
  uint64_t backoffs = 0;
  uint64_t sent = 0;
};

class ArdpServer {
 public:
  ArdpServer(const ServerLimits& limits, QueryService& service);

  // One received datagram at `nowMs` (a monotonic millisecond clock); what it calls for is
  // added to `out`.
  void Receive(const Endpoint& from, const uint8_t* data, std::size_t length, int64_t nowMs,
               std::vector<OutgoingDatagram>& out);

  bool HasQueued() const { return !queue_.empty(); }
  // Answers the oldest waiting query.
  void AnswerNext(int64_t nowMs, std::vector<OutgoingDatagram>& out);

  // Forgets connections idle for longer than the linger time; the next time that calls for,
  // or -1 when there are no connections.
  int64_t Expire(int64_t nowMs);

  std::size_t connectionCount() const { return connections_.size(); }
  const ServerCounters& counters() const { return counters_; }

 private:
  enum class Stage { Gathering, Queued, Answered };
  struct Connection {
    Endpoint client;
    uint16_t id = 0;
    Stage stage = Stage::Gathering;
    std::vector<std::string> parts;  // request text by sequence number - 1
    std::vector<bool> held;
    uint16_t total = 0;              // request datagrams, once stated
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    std::vector<std::string> packets;  // the reply datagrams, headers written
    uint16_t acknowledged = 0;
    uint16_t sentThrough = 0;
    bool validated = false;            // the client acknowledged a datagram we sent
    int64_t lastSeen = 0;
    int64_t lastAnswered = 0;
    int32_t lastAnsweredFrom = -1;
  };
  struct AddressUse {
    std::size_t connections = 0;
    std::size_t queued = 0;
  };

  static uint64_t Key(const Endpoint& e, uint16_t id) {
    return uint64_t(e.address) << 32 | uint64_t(e.port) << 16 | id;
  }
  void Drop() { ++counters_.dropped; }
  Connection* Create(const Endpoint& from, uint16_t id, int64_t nowMs);
  void Erase(uint64_t key);
  bool EvictOne(const uint32_t* address);
  void SendBackoff(const Endpoint& to, uint16_t id, std::vector<OutgoingDatagram>& out);
  void Acknowledge(Connection& c, uint16_t receivedThrough, bool repeat, int64_t nowMs,
                   std::vector<OutgoingDatagram>& out);
  void SendFrom(Connection& c, uint16_t first, std::vector<OutgoingDatagram>& out);
  void Gather(Connection& c, uint16_t seq, uint16_t total, std::string_view text,
              std::vector<OutgoingDatagram>& out);
  void BuildPackets(Connection& c, const std::string& text);

  ServerLimits limits_;
  QueryService& service_;
  std::unordered_map<uint64_t, Connection> connections_;
  std::unordered_map<uint32_t, AddressUse> addresses_;
  std::deque<uint64_t> queue_;
  int64_t nextSweep_ = 0;
  ServerCounters counters_;
};
