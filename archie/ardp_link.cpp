#include "archie/ardp_link.h"

bool ArdpLink::Open(const NetAddress& server, uint16_t port) {
  Close();
  return net_.OpenDatagram(server, 0, port, socket);
}

void ArdpLink::Close() {
  if (IsOpen()) net_.CloseSocket(socket);
}

bool ArdpLink::CheckRetransmit() {
  OutgoingDatagrams out;
  if (!tx_.CheckRetransmit(out)) return false;
  // Send errors are ignored: the next retransmission tries again.
  for (const std::vector<uint8_t>& datagram : out)
    net_.SendDatagram(datagram.data(), uint16_t(datagram.size()), 0, socket);
  return true;
}

Text ArdpLink::ReceiveStep() {
  // One byte more than the largest datagram, so that a longer one shows itself.
  uint8_t buffer[kArdpMaxDatagram + 1];
  uint16_t got = 0;
  if (!net_.ReceiveDatagram(buffer, sizeof buffer, 0, got, socket)) return Text();
  return tx_.ReceiveStep(buffer, got);
}

Text ArdpLink::PollTransaction() {
  if (CheckRetransmit()) return "query";
  return ReceiveStep();
}
