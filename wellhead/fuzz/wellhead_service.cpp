// The whole service over a simulated network and clock: the real index and query service
// behind the ARDP server, several careful clients (some that acknowledge as seekwell does, by
// retransmitting, some that acknowledge alone), datagrams lost, duplicated and delayed, time
// passing, and forged datagrams from other addresses and ports, all as the input says. Then
// the network mends, the forging stops and the clients keep retransmitting. Oracles:
//   - every reply a client completes is the one the service gives for its request directly;
//   - bytes to every destination (/24) and to all stay within the byte rates, and no endpoint
//     gets more than the amplification limit allows before it sends an acknowledgement;
//   - every query whose client keeps retransmitting completes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "protocol/ardp_header.h"
#include "tests/fuzz/check.h"
#include "wellhead/archie_service.h"
#include "wellhead/ardp_server.h"
#include "wellhead/name_index.h"
#include "wellhead/send_limiter.h"

namespace {

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

const NameIndex& Index() {
  static NameIndex index = [] {
    NameIndexBuilder builder;
    builder.Source(1, "ftp.a.test");
    builder.Source(2, "mirror.b.test");
    builder.Directory(1, 1, "/pub/gnu");
    builder.Directory(2, 2, "/mirror/some/longer/directory/name");
    const char* stems[] = {"gcc", "emacs", "perl", "tex", "x11", "README"};
    for (int i = 0; i < 120; ++i) {
      std::string name = std::string(stems[i % 6]) + "-" + std::to_string(i) + (i % 2 ? ".tar.gz" : ".TAR");
      builder.Entry(1 + i % 2, name, 1000 + i, 0100644, 700000000 + i);
      if (i % 3 == 0) builder.Entry(2 - i % 2, name, 2000 + i, 0100644, 700000000 + i);
    }
    builder.Entry(1, "README", 10, 0100644, 700000000);
    NameIndex built;
    std::string error;
    FuzzCheck(builder.Build(built, error));
    return built;
  }();
  return index;
}

std::string RequestText(int query) {
  static const char* kTargets[] = {"100,0,R)/.",  "20,0,S)/gcc",   "1,0,=)/README",
                                   "10,0,R)/^x$", "50,3,C)/TAR",   "5,0,R)/[",
                                   "0,0,R)/-1",   "40,0,S)/.tar.gz"};
  return std::string("VERSION 1\nAUTHENTICATOR UNAUTHENTICATED nobody\nDIRECTORY ASCII ARCHIE/MATCH(") +
         kTargets[query % 8] + "\nLIST ATTRIBUTES COMPONENTS\n";
}

std::string Header(uint16_t id, uint16_t seq, uint16_t total, uint16_t through) {
  return ArdpDatagram(RequestHeader(id, seq, total, through));
}

struct Input {
  const uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
  bool more() const { return pos < size; }
  uint8_t Byte() { return pos < size ? data[pos++] : 0; }
};

struct Datagram {
  Endpoint from, to;
  std::string bytes;
  int64_t at;  // when it arrives
};

struct Client {
  Endpoint self;
  bool alone = false;  // acknowledges with a datagram of its own, not by retransmitting
  bool active = false;
  uint16_t id = 0;
  std::vector<std::string> parts;
  std::string expected;
  std::map<uint16_t, std::string> held;
  uint16_t total = 0, through = 0;
  int64_t timeoutMs = 5000, deadline = 0;
  int completed = 0;
};

// The conformance of what was sent to a token bucket of `rate` holding one second's worth.
struct Shadow {
  int64_t tokens = -1;  // thousandths of a byte; -1: not used yet (full)
  int64_t at = 0;
  void Spend(uint64_t rate, std::size_t bytes, int64_t now) {
    int64_t full = int64_t(rate) * 1000;
    if (tokens < 0) tokens = full;
    tokens = std::min(full, tokens + (now - at) * int64_t(rate));
    at = now;
    tokens -= int64_t(bytes) * 1000;
    FuzzCheck(tokens >= 0);
  }
};

class World {
 public:
  explicit World(const ServerLimits& limits)
      : limits_(limits), log_(&null_), service_(ServiceSettings{}, log_), server_(limits, service_) {
    service_.SetIndex(&Index());
  }

  // Small limits, so that the input reaches them; two bytes pick them.
  static ServerLimits Limits(uint8_t a, uint8_t b) {
    ServerLimits l;
    l.window = uint16_t(1 + (a & 7));
    l.clientConnections = 1 + (a >> 3 & 3);
    l.maxConnections = 2 + (a >> 5) * 2;
    l.clientQueued = 1 + (b & 1);
    l.queueLimit = 1 + (b >> 1 & 3);
    l.backoffSeconds = 1;
    l.lingerMs = 3000;
    l.destinationRate = 6000;
    l.totalRate = 15000;
    return l;
  }

  void Run(Input& in) {
    // Clients: the first byte says how many (1 to 6); pairs share an address, threes a /24.
    int count = 1 + in.Byte() % 6;
    for (int i = 0; i < count; ++i) {
      Client c;
      c.self = {0x0a000100u + uint32_t(i / 3) * 256 + uint32_t(i / 2), uint16_t(1000 + i)};
      c.alone = i % 2;
      clients_.push_back(c);
    }
    while (in.more()) {
      uint8_t op = in.Byte();
      switch (op % 8) {
        case 0:
        case 1:
          Advance(now_ + 10 * int64_t(in.Byte()) + 1, in, true);
          break;
        case 2:
          Start(clients_[in.Byte() % clients_.size()], in.Byte(), in.Byte() % 4);
          break;
        case 3:
        case 4: {
          // A forged datagram: another port of a client's address, a neighbour or a stranger.
          uint8_t who = in.Byte();
          Endpoint from{clients_[who % clients_.size()].self.address, uint16_t(2000 + (who >> 4))};
          if (who & 8) from.address ^= 0x80;
          std::size_t length = in.Byte() % 48;
          std::string bytes;
          if (op & 1) bytes = Header(in.Byte(), in.Byte() % 4, in.Byte() % 4, in.Byte() % 70);
          for (std::size_t k = 0; k < length && in.more(); ++k) bytes += char(in.Byte());
          Deliver({from, {}, bytes, now_});
          break;
        }
        case 5:
          lose_ = in.Byte();
          break;
        default:
          Advance(now_ + 1, in, true);
          break;
      }
    }
    // Mended: nothing lost or forged; every started query must complete.
    lose_ = 0;
    Input none{nullptr, 0};
    for (int64_t end = now_ + 3600000; now_ < end;) {
      bool waiting = false;
      for (const Client& c : clients_) waiting = waiting || c.active;
      if (!waiting) break;
      Advance(NextEvent(), none, false);
    }
    for (const Client& c : clients_) FuzzCheck(!c.active);
  }

 private:
  void Start(Client& c, uint8_t query, int split) {
    if (c.active) return;
    c.active = true;
    c.id = uint16_t(c.id + 1 + (c.self.port << 4));
    std::string text = RequestText(query);
    c.expected = service_.Answer(c.self, text);
    c.parts.clear();
    std::size_t piece = split == 0 ? text.size() : (text.size() + split) / (split + 1);
    for (std::size_t p = 0; p < text.size(); p += piece) c.parts.push_back(text.substr(p, piece));
    c.held.clear();
    c.total = c.through = 0;
    c.timeoutMs = 5000;
    c.deadline = now_;
    Retransmit(c);
  }

  void Retransmit(Client& c) {
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      uint16_t total = i + 1 == c.parts.size() ? uint16_t(c.parts.size()) : 0;
      Send(c, Header(c.id, uint16_t(i + 1), total, c.through) + c.parts[i]);
    }
    c.deadline = now_ + c.timeoutMs;
    c.timeoutMs = std::min<int64_t>(2 * c.timeoutMs, 40000);
  }

  void Send(const Client& c, std::string bytes) {
    wire_.push_back({c.self, {}, std::move(bytes), now_ + 5});
  }

  void Deliver(const Datagram& d) {
    auto& in = endpoints_[Key(d.from)];
    in.bytesIn += d.bytes.size();
    if (d.bytes.size() >= 9 && d.bytes[0] >= 9 && d.bytes[0] < 20) {
      ArdpHeader h = ReadHeader(reinterpret_cast<const uint8_t*>(d.bytes.data()), uint16_t(d.bytes.size()));
      if (h.receivedThrough != 0) in.acknowledged = true;
    }
    std::vector<OutgoingDatagram> out;
    server_.Receive(d.from, reinterpret_cast<const uint8_t*>(d.bytes.data()), d.bytes.size(), now_, out);
    while (server_.HasQueued()) server_.AnswerNext(now_, out);
    Sent(out);
  }

  void Sent(std::vector<OutgoingDatagram>& out) {
    const ServerLimits& l = limits_;
    for (OutgoingDatagram& d : out) {
      FuzzCheck(d.bytes.size() <= kArdpMaxDatagram);
      destinations_[DestinationBlock(d.to)].Spend(l.destinationRate, d.bytes.size(), now_);
      total_.Spend(l.totalRate, d.bytes.size(), now_);
      auto& use = endpoints_[Key(d.to)];
      use.bytesOut += d.bytes.size();
      if (!use.acknowledged) FuzzCheck(use.bytesOut <= l.amplification * use.bytesIn);
      wire_.push_back({{}, d.to, std::move(d.bytes), now_ + 5});
    }
    out.clear();
  }

  void Receive(Client& c, const std::string& bytes) {
    ArdpHeader h = ReadHeader(reinterpret_cast<const uint8_t*>(bytes.data()), uint16_t(bytes.size()));
    if (!c.active || h.connectionId != c.id) return;
    if (h.backoff != 0) c.timeoutMs = h.backoff * 1000;
    c.deadline = now_ + c.timeoutMs;
    if (h.packetSeq == 0) return;
    if (h.totalPackets != 0) c.total = h.totalPackets;
    c.held.emplace(h.packetSeq, bytes.substr(h.headerLength));
    while (c.held.count(uint16_t(c.through + 1))) ++c.through;
    if (c.total != 0 && c.through == c.total) {
      std::string text;
      for (const auto& [seq, piece] : c.held) text += piece;
      FuzzCheck(c.held.size() == c.total && text == c.expected);
      c.active = false;
      ++c.completed;
      if (c.alone) Send(c, Header(c.id, 0, 0, c.through));
      return;
    }
    if (c.alone && h.backoff != 0) Send(c, Header(c.id, 0, 0, c.through));
  }

  // Runs the world to `until`: datagrams arrive (some lost or doubled while `lossy`), the
  // server's timers and the clients' retransmissions fire.
  void Advance(int64_t until, Input& in, bool lossy) {
    for (;;) {
      int64_t next = NextEvent();
      if (next > until) break;
      now_ = std::max(now_, next);
      std::vector<OutgoingDatagram> out;
      server_.Tick(now_, out);
      Sent(out);
      std::deque<Datagram> arriving;
      while (!wire_.empty() && wire_.front().at <= now_) {
        arriving.push_back(std::move(wire_.front()));
        wire_.pop_front();
      }
      for (Datagram& d : arriving) {
        int fate = lossy && lose_ ? in.Byte() % 8 : 7;
        if (fate == 0) continue;  // lost
        if (fate == 1) {          // late
          d.at = now_ + 200 + 100 * (in.Byte() % 16);
          auto at = std::upper_bound(wire_.begin(), wire_.end(), d.at,
                                     [](int64_t t, const Datagram& w) { return t < w.at; });
          wire_.insert(at, d);
          continue;
        }
        for (int copy = fate == 2 ? 2 : 1; copy > 0; --copy) {
          if (d.to.port == 0) {
            Deliver(d);
          } else {
            for (Client& c : clients_)
              if (c.self == d.to) Receive(c, d.bytes);
          }
        }
      }
      for (Client& c : clients_)
        if (c.active && c.deadline <= now_) Retransmit(c);
    }
    now_ = std::max(now_, until);
  }

  int64_t NextEvent() {
    int64_t next = INT64_MAX;
    if (!wire_.empty()) next = wire_.front().at;
    std::vector<OutgoingDatagram> none;
    int64_t wake = server_.Tick(now_, none);
    Sent(none);
    if (wake >= 0) next = std::min(next, std::max(wake, now_));
    for (const Client& c : clients_)
      if (c.active) next = std::min(next, c.deadline);
    return next == INT64_MAX ? now_ + 1000 : std::max(next, now_);
  }

  static uint64_t Key(const Endpoint& e) { return uint64_t(e.address) << 16 | e.port; }

  struct EndpointUse {
    uint64_t bytesIn = 0, bytesOut = 0;
    bool acknowledged = false;
  };

  ServerLimits limits_;
  NullBuffer null_;
  std::ostream log_;
  ArchieService service_;
  ArdpServer server_;
  std::vector<Client> clients_;
  std::deque<Datagram> wire_;  // by arrival time
  std::unordered_map<AddressBlock, Shadow, AddressBlockHash> destinations_;
  Shadow total_;
  std::unordered_map<uint64_t, EndpointUse> endpoints_;
  int64_t now_ = 1000;
  uint8_t lose_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Input in{data, size};
  uint8_t a = in.Byte(), b = in.Byte();
  World world(World::Limits(a, b));
  world.Run(in);
  return 0;
}
