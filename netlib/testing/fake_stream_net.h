#pragma once
// A scripted stream network for the programs' tests: names come from a table, servers
// are endpoints the test sets up, and each connection's far end is a peer the test
// scripts (what it sends, its close or its reset) and reads (what the client sent).
// No socket is opened and no byte leaves the process.
//
// Everything happens at once: a connect is decided on its first poll, what a peer sends
// is there for the next receive. A probe that finds nothing waits for nothing, so a
// test whose program waits for a peer that never acts needs a deadline of its own (the
// fake clock) or a pump that acts.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "netlib/stream_net.h"

// The far end of one connection.
class FakeStreamPeer {
 public:
  // Bytes for the client: like a socket turning readable, they end the idle sleep.
  void Sends(const std::string& bytes);
  // The orderly end after what was sent so far; the client sees it once it has read that.
  void Closes();
  // The connection breaks with `error`: what the client had not received is lost.
  void Resets(uint16_t error = 10054);

  // Bytes sent to the client that it has not received yet.
  std::size_t Unreceived() const { return toClient_.size(); }
  // What the client sent: all of it, the urgent bytes apart, and each send call's bytes.
  const std::string& Received() const { return received_; }
  const std::string& Urgent() const { return urgent_; }
  const std::vector<std::string>& ClientSends() const { return sends_; }
  // The client closed its end (gracefully, or with a reset).
  bool ClosedByClient() const { return closedByClient_; }
  bool ResetByClient() const { return resetByClient_; }

  // Called after each send of the client, with the bytes of that send: the place for a
  // peer that answers what it gets.
  std::function<void(FakeStreamPeer&, const std::string&)> onReceive;
  // Called when the client looks for bytes and none are left (and no end is sent): the
  // place for a peer that sends in pieces as they are wanted.
  std::function<void(FakeStreamPeer&)> onDrained;

 private:
  friend class FakeStreamNet;
  // Whether bytes (or the end) are there for the client, asking onDrained first.
  bool Ready();

  std::string toClient_;
  bool closing_ = false;
  uint16_t resetError_ = 0;
  std::string received_, urgent_;
  std::vector<std::string> sends_;
  bool closedByClient_ = false, resetByClient_ = false;
};

class FakeStreamNet : public StreamNet {
 public:
  // Settings of the fake itself.
  bool sessionStarts = true;
  std::map<Text, NetAddress> hosts;  // host names that resolve (dotted quads do anyway)
  std::map<NetAddress, Text> names;  // reverse lookups
  uint16_t lookupError = 11001;      // the host was not found
  NetAddress localAddress = 0x0100000A;  // 10.0.0.1, what connections are made from
  // A connect to an endpoint nobody serves fails with this (connection refused).
  uint16_t refusal = 10061;

  // A server at address:port: each connection made to it gets a new peer, handed to
  // `onConnect` (which may script it) and kept in the returned list.
  using Peers = std::vector<std::shared_ptr<FakeStreamPeer>>;
  Peers& Serve(const NetAddress& address, uint16_t port,
               std::function<void(FakeStreamPeer&)> onConnect = nullptr);
  // An endpoint that never answers a connect: Connect ends as at its time limit (at
  // once), a started connect stays undecided.
  void Silent(const NetAddress& address, uint16_t port) { silent_.emplace_back(address, port); }
  // A connection to the client's listener on `port` (host order), for Accept to take.
  std::shared_ptr<FakeStreamPeer> ConnectToListener(uint16_t port);

  // What the program did.
  bool started = false, cleanedUp = false;
  std::vector<std::pair<NetAddress, uint16_t>> connects;  // in order, refused ones too
  // The families of the listeners opened, in order.
  std::vector<AddressFamily> listens;
  // The peer of the connection a socket record holds (null for none).
  FakeStreamPeer* PeerOf(const NetSocket& sock);

  bool NetStartup(const Text& ipText) override;
  void NetCleanup() override;
  void PumpMessages() override;
  std::vector<NetAddress> LookupHost(const Text& text, uint16_t& port) override;
  uint16_t LookupError() override { return lastLookupError_; }
  bool AddressToHostName(const NetAddress& addr, Text& name) override;
  NetAddress LocalAddress() override { return localAddress; }
  bool Connect(const NetAddress& remote, uint16_t remotePort, NetSocket& sock) override;
  bool StartConnect(const NetAddress& remote, uint16_t remotePort, NetSocket& sock) override;
  void PollConnect(NetSocket& sock) override;
  bool Listen(AddressFamily family, NetSocket& sock) override;
  bool Accept(uint16_t waitSeconds, NetSocket& sock) override;
  void ReceiveBytes(uint8_t* buffer, uint16_t length, uint16_t& got, NetSocket& sock) override;
  void SendBytes(const uint8_t* buffer, uint16_t length, uint16_t& sent, uint8_t flags,
                 NetSocket& sock) override;
  uint16_t BytesAvailable(NetSocket& sock) override;
  bool Readable(NetSocket& sock) override;
  uint16_t SocketError(NetSocket& sock) override { return sock.lastError; }
  void GatherSends(NetSocket&, bool) override {}
  void Close(NetSocket& sock) override;
  void Abort(NetSocket& sock) override;

 private:
  struct Connection {
    std::shared_ptr<FakeStreamPeer> peer;  // null for a listener
    uint16_t listenPort = 0;               // a listener's port (host order)
    std::vector<std::shared_ptr<FakeStreamPeer>> waiting;  // a listener's, to accept
    bool pendingDecision = false;          // a started connect, decided on its poll
    NetAddress remote;
    uint16_t remotePort = 0;
  };
  struct Server {
    Peers peers;
    std::function<void(FakeStreamPeer&)> onConnect;
  };

  NetSocket& Opened(NetSocket& sock, const NetAddress& remote, uint16_t remotePort);
  void Decide(NetSocket& sock, Connection& conn);
  Connection* Find(const NetSocket& sock);
  void Release(NetSocket& sock);

  std::map<std::pair<NetAddress, uint16_t>, Server> servers_;
  std::vector<std::pair<NetAddress, uint16_t>> silent_;
  std::map<int, Connection> connections_;  // by the handle given to the record
  int nextHandle_ = 1000;
  uint16_t nextPort_ = 40000;
  uint16_t lastLookupError_ = 0;
};
