#pragma once
// A layer that carries a stream socket's bytes in place of the plain kernel stream
// (TLS): once attached, the socket's sends, receives, readiness and close go through
// it, so the code above sees the same socket calls.
#include <sys/types.h>

#include <cstddef>
#include <memory>

#include "platform/sockets/winsock.h"

namespace winsock {

class StreamLayer {
 public:
  virtual ~StreamLayer() = default;
  // As recv and send on the kernel: a count, 0 at the orderly end (Read), or -1
  // with errno set; with EAGAIN, `wants` holds the poll events that let it go on.
  // Write may take part of `len`, as a kernel's send does.
  virtual ssize_t Read(void* buf, std::size_t len, short& wants) = 0;
  virtual ssize_t Write(const void* buf, std::size_t len, short& wants) = 0;
  // Bytes decoded already, to be read without the kernel; `process` first decodes
  // what the kernel holds (it may find only records that carry no data).
  virtual std::size_t Readable(bool process, short& wants) = 0;
  // The peer has ended the stream (a receive gives 0 without the kernel).
  virtual bool Ended() const = 0;
  // The orderly end, before the descriptor closes: 0 when done, -1 with EAGAIN
  // (and `wants`) while what is held cannot go yet.
  virtual int Finish(short& wants) = 0;
  // The socket closes with a reset: nothing more is sent.
  virtual void Abandon() = 0;
};

// Attaches the layer to a connected stream socket; the socket owns it until it closes.
int AttachStreamLayer(SOCKET s, std::unique_ptr<StreamLayer> layer);
// The socket's layer, or null.
StreamLayer* AttachedLayer(SOCKET s);
// Whether the socket's layer holds decoded bytes or the stream's end, which a receive
// takes without the kernel (so a wait for the kernel would not end for them).
bool LayerHoldsReceived(SOCKET s);

}  // namespace winsock
