#pragma once
// The server side of ARDP (version 0 headers): request datagrams gathered per connection
// (client address, port and connection id) until the request is whole, the reply cut into
// numbered datagrams, and the reply sent and resent from what the client acknowledges.
//
// Limits: until a client acknowledges a reply datagram it gets no more reply bytes than
// `amplification` times the request bytes it sent. An acknowledgement proves nothing (ARDP
// gives the client nothing unguessable to echo), so what bounds a forged source address is
// the byte rate to each destination and to all of them (send_limiter.h): datagrams beyond it
// wait their turn. Each address (an IPv6 client: its /64) has a share of the connections and
// of the query queue; a full queue answers with a backoff datagram instead of queueing. A
// full table, or a full share, makes room by forgetting the oldest connection that costs
// least to lose.
//
// A reply is cut the same way each time it is built, so a retransmission that finds its
// connection forgotten runs the query again and gets the rest of the same reply.
#include <cstdint>
#include <deque>
#include <list>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "protocol/ardp_header.h"
#include "wellhead/endpoint.h"
#include "wellhead/send_limiter.h"

struct ServerLimits {
  uint32_t amplification = 3;     // reply bytes per request byte before an acknowledgement
  uint16_t window = 32;           // datagrams sent past the client's acknowledgement
  uint16_t maxRequestPackets = 16;
  std::size_t clientConnections = 16;  // connections of one address
  std::size_t clientQueued = 4;        // queries of one address waiting to be answered
  std::size_t maxConnections = 4096;
  std::size_t queueLimit = 64;         // queries waiting; beyond, new ones get a backoff
  uint16_t backoffSeconds = 2;         // asked of clients while the queue is full
  int64_t lingerMs = 30000;            // a connection is forgotten this long after its last
                                       // datagram (a request still gathering: after its first)
  int64_t repeatMs = 500;              // the same request again sooner than this is not answered again
  uint64_t destinationRate = 64 << 10; // bytes per second to one destination (send_limiter.h)
  uint64_t totalRate = 8 << 20;        // bytes per second to all destinations together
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
  uint64_t bytesSent = 0;
  uint64_t held = 0;      // times a connection waited for the byte rate
  uint64_t evicted = 0;   // connections forgotten to make room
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

  // Sends what the byte rates held back and now allow, forgets idle connections; the next
  // time that calls for, or -1 when there are no connections.
  int64_t Tick(int64_t nowMs, std::vector<OutgoingDatagram>& out);

  // Forgets connections idle for longer than the linger time; the next time that calls for,
  // or -1 when there are no connections.
  int64_t Expire(int64_t nowMs);

  std::size_t connectionCount() const { return connections_.size(); }
  const ServerCounters& counters() const { return counters_; }

 private:
  // Gathering: request datagrams coming. Queued: whole, waiting for its answer. Answered:
  // reply under way. Done: the client holds the whole reply; kept for the linger time so that
  // late copies of the request are known for what they are.
  enum class Stage { Gathering, Queued, Answered, Done };
  struct Key {
    Endpoint client;
    uint16_t id = 0;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return EndpointHash()(k.client) ^ k.id * 0x9E3779B9u;
    }
  };
  using Order = std::list<Key>;
  struct Connection {
    Endpoint client;
    uint16_t id = 0;
    Stage stage = Stage::Gathering;
    std::vector<std::string> parts;  // request text by sequence number - 1
    std::vector<bool> held;
    uint16_t total = 0;              // request datagrams, once stated
    uint16_t claimed = 0;            // the received-through the request carried
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    std::vector<std::string> packets;  // the reply datagrams, headers written
    uint16_t acknowledged = 0;
    uint16_t sentThrough = 0;
    uint16_t nextSend = 1;             // the next datagram to go out
    bool validated = false;            // the client acknowledged a datagram
    bool waiting = false;              // in its destination's line for the byte rate
    int64_t createdAt = 0;
    int64_t lastSeen = 0;
    int64_t lastAnswered = 0;
    int32_t lastAnsweredFrom = -1;
    Order::iterator inStage;    // its place in the order of its stage
    Order::iterator inAddress;  // its place among its address's connections
  };
  struct AddressUse {
    std::size_t queued = 0;
    Order connections;  // oldest first
  };

  void Drop() { ++counters_.dropped; }
  Connection* Create(const Endpoint& from, uint16_t id, int64_t nowMs);
  void Erase(Key key);  // a copy: callers pass keys held in the lists it edits
  void SetStage(Connection& c, Stage stage);
  Order& StageOrder(Stage stage);
  bool EvictOldest();
  bool EvictOwn(AddressUse& use);
  void SendBackoff(const Endpoint& to, uint16_t id, int64_t nowMs, std::vector<OutgoingDatagram>& out);
  void Acknowledge(Connection& c, uint16_t receivedThrough, bool repeat, int64_t nowMs,
                   std::vector<OutgoingDatagram>& out);
  void Finish(Connection& c);
  // Sends from c.nextSend what the window, the amplification limit and the byte rates allow;
  // what only the byte rates hold back waits in the destination's line.
  void Pump(Connection& c, int64_t nowMs, std::vector<OutgoingDatagram>& out);
  void Gather(Connection& c, uint16_t seq, uint16_t total, std::string_view text, int64_t nowMs,
              std::vector<OutgoingDatagram>& out);
  void BuildPackets(Connection& c, const std::string& text);

  ServerLimits limits_;
  QueryService& service_;
  std::unordered_map<Key, Connection, KeyHash> connections_;
  std::unordered_map<AddressBlock, AddressUse, AddressBlockHash> addresses_;  // by ClientBlock
  Order gathering_, queued_, answered_, done_;  // each stage's connections, oldest first
  std::deque<Key> queue_;
  SendLimiter limiter_;
  // Connections held back by the byte rates, per destination, in order; and the
  // destinations by the time their first may go on.
  std::unordered_map<AddressBlock, std::deque<Key>, AddressBlockHash> lines_;
  std::priority_queue<std::pair<int64_t, AddressBlock>,
                      std::vector<std::pair<int64_t, AddressBlock>>, std::greater<>>
      ready_;
  int64_t nextSweep_ = 0;
  ServerCounters counters_;
};
