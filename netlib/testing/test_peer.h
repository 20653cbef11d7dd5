#pragma once
// A TCP peer on 127.0.0.1 for the library's tests, on the system's own sockets
// (kept out of any file that includes winsock.h). It runs on a thread of its own.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testpeer {

struct Piece {
  int pauseMs;        // before these bytes go out
  std::string bytes;  // sent in one send, with Nagle off
};

class ScriptedPeer {
 public:
  // Listens at once; accepts one connection, sends the pieces, then closes
  // (closeAfter) or reads what the client sends until it closes.
  explicit ScriptedPeer(std::vector<Piece> pieces = {}, bool closeAfter = false);
  ~ScriptedPeer();  // ends the connection at once
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  uint16_t Port() const { return port_; }  // host order
  // Waits for the connection to end (at most a few seconds), then tells what came.
  std::string Received();  // normal data
  std::string Urgent();    // out-of-band bytes
  bool SawReset();         // the client reset the connection

 private:
  void Run();
  void Finish();
  std::vector<Piece> pieces_;
  bool closeAfter_;
  int listener_ = -1;
  std::mutex connectionLock_;
  int connection_ = -1;
  std::atomic<bool> stop_{false};
  uint16_t port_ = 0;
  std::thread thread_;
  std::string received_, urgent_;
  bool reset_ = false;
};

// A listener whose queue is full and never drained: a connect to it gets no answer.
class FullListener {
 public:
  FullListener();
  ~FullListener();
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
  uint16_t Port() const { return port_; }

 private:
  int listener_ = -1, filler_ = -1;
  uint16_t port_ = 0;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
uint16_t UnusedPort();
// Connects a plain client to 127.0.0.1:port; returns its descriptor and its local port.
int ConnectClient(uint16_t port, uint16_t& localPort);
void CloseFd(int fd);
// The IP time-to-live set on a socket.
int SocketTtl(int fd);

}  // namespace testpeer
