#pragma once
// For fuzz targets: a TCP connection on 127.0.0.1 made with the library's own calls, the
// reading end into a record of the caller's, the sending end kept here.
#include "netlib/datagram.h"
#include "netlib/session.h"
#include "netlib/stream.h"

class LoopbackPair {
 public:
  // Connects `reader` to a listener of its own and accepts the other end.
  explicit LoopbackPair(NetSocket& reader) : reader_(reader) {
    static bool started = NetStartup("");
    NetSocket listener;
    if (!started || !ConnectStream(TextToAddress("127.0.0.1"), 0, 0, true, listener, NetOptions{}))
      return;
    open_ = ConnectStream(TextToAddress("127.0.0.1"), 0, LocalPort(listener), false, reader,
                          NetOptions{}) &&
            AcceptConnection(5, listener);
    peer_ = listener;
  }
  ~LoopbackPair() {
    for (NetSocket* s : {&reader_, &peer_}) {
      if (s->handle != winsock::INVALID_SOCKET) AbortSocket(*s);
      s->handle = winsock::INVALID_SOCKET;
      s->state = Closed;
    }
  }
  LoopbackPair(const LoopbackPair&) = delete;
  LoopbackPair& operator=(const LoopbackPair&) = delete;

  bool Open() const { return open_; }
  // Sends the bytes (255 at a time, as the library sends texts); false if some were refused.
  bool Send(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += kMaxTextLength) {
      Text piece = CutText(bytes.substr(at));
      if (SendText(piece, kNormalData, peer_) != piece.size()) return false;
    }
    return true;
  }
  void Close() {
    if (peer_.handle != winsock::INVALID_SOCKET) CloseSocket(peer_);
    peer_.handle = winsock::INVALID_SOCKET;
  }

 private:
  NetSocket& reader_;
  NetSocket peer_;
  bool open_ = false;
};

// Two datagram sockets on 127.0.0.1 connected to each other.
inline bool ConnectDatagramPair(NetSocket& a, NetSocket& b) {
  static bool started = NetStartup("");
  IpAddress loopback = TextToAddress("127.0.0.1");
  // The first socket is opened once only to learn a free port of its own.
  if (!started || !OpenDatagram(loopback, 0, 9, a, NetOptions{})) return false;
  uint16_t port = LocalPort(a);
  CloseSocket(a);
  return OpenDatagram(loopback, 0, port, b, NetOptions{}) &&
         OpenDatagram(loopback, port, LocalPort(b), a, NetOptions{});
}
