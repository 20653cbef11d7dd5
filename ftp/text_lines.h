#pragma once
// Line ends in ASCII type ("textlines"): the network's CR LF (RFC 959 3.1.1.1) becomes
// the local LF on receipt, and each local LF goes out as CR LF.
#include <cstddef>
#include <cstdint>
#include <vector>

class NetworkToLocalText {
 public:
  // The local form of the next received bytes. A CR at their end is held back until
  // the next byte shows whether it ends a line.
  const std::vector<uint8_t>& Convert(const uint8_t* bytes, std::size_t size);
  // At the end of the data: the CR held back, if any.
  const std::vector<uint8_t>& Finish();

 private:
  std::vector<uint8_t> out_;
  bool heldCr_ = false;
};

// The network form of local text: each LF preceded by a CR.
void LocalToNetworkText(const uint8_t* bytes, std::size_t size, std::vector<uint8_t>& out);
