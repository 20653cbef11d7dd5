#pragma once
// Bytes per second the server may send: to one destination (the addresses of an IPv4 /24
// count as one, as do those of an IPv6 /56: DestinationBlock) and to all of them together.
// Acknowledgements can be forged blind, so only this bounds what a forged source address can
// draw towards its victim.
//
// Each limit is a token bucket that holds at most one second's worth: a destination may get
// that much at once, then the rate.
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "wellhead/endpoint.h"

class SendLimiter {
 public:
  SendLimiter(uint64_t destinationRate, uint64_t totalRate);

  // Counts `bytes` to `prefix` at `nowMs` when both limits allow them now; false otherwise
  // (nothing counted).
  bool Take(const AddressBlock& prefix, std::size_t bytes, int64_t nowMs);
  // The earliest time `bytes` to `prefix` would be allowed (nowMs when they are now).
  int64_t ReadyAt(const AddressBlock& prefix, std::size_t bytes, int64_t nowMs);
  // Forgets destinations whose bucket has filled again: they start full anyway.
  void Sweep(int64_t nowMs);

  std::size_t destinationCount() const { return destinations_.size(); }

 private:
  struct Bucket {
    int64_t tokens = 0;  // thousandths of a byte: a millisecond adds `rate` of them
    int64_t at = 0;      // when tokens was last brought up to date
  };
  void Refill(Bucket& b, uint64_t rate, int64_t nowMs) const;
  static int64_t WaitMs(const Bucket& b, uint64_t rate, std::size_t bytes);
  Bucket& Destination(const AddressBlock& prefix, int64_t nowMs);

  uint64_t destinationRate_;
  uint64_t totalRate_;
  Bucket total_;
  std::unordered_map<AddressBlock, Bucket, AddressBlockHash> destinations_;
};
