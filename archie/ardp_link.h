#pragma once
// A query's transaction over a datagram socket of the network object: what the transaction
// hands out is sent, and what arrives is read into it one datagram at a time, without
// waiting (the window's socket notifications and timer say when to look).
#include <cstdint>

#include "archie/ardp_transaction.h"
#include "netlib/address.h"
#include "netlib/datagram_net.h"
#include "netlib/netsocket.h"
#include "netlib/text.h"

class ArdpLink {
 public:
  ArdpLink(DatagramNet& net, ArdpTransaction& transaction) : net_(net), tx_(transaction) {}
  ~ArdpLink() { Close(); }
  ArdpLink(const ArdpLink&) = delete;
  ArdpLink& operator=(const ArdpLink&) = delete;

  // Opens the socket towards the server (local port 0); false when it could not be opened.
  bool Open(const NetAddress& server, uint16_t port);
  // Closes it, if open.
  void Close();
  bool IsOpen() const { return socket.handle != winsock::INVALID_SOCKET; }

  // Sends the whole request when the transaction's deadline has passed; true if it did.
  bool CheckRetransmit();
  // Reads at most one reply datagram into the transaction; its status text, or the empty
  // text when none was waiting (or it was longer than the largest datagram).
  Text ReceiveStep();
  // "query" when the request went out now, else the result of ReceiveStep.
  Text PollTransaction();

  NetSocket socket;

 private:
  DatagramNet& net_;
  ArdpTransaction& tx_;
};
