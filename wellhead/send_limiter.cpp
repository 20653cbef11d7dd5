/*
 * Checks sends against two budgets that refill with time, one per destination and one shared by
 * all. Take and ReadyAt first bring both buckets up to nowMs; Take then spends from both or from
 * neither, while ReadyAt spends nothing and reports the longer of the two waits. Nothing here
 * locks, so calls from several threads must not overlap.
 */
#include "wellhead/send_limiter.h"

#include <algorithm>

SendLimiter::SendLimiter(uint64_t destinationRate, uint64_t totalRate)
    : destinationRate_(destinationRate), totalRate_(totalRate) {
  total_.tokens = int64_t(totalRate_) * 1000;
}

void SendLimiter::Refill(Bucket& b, uint64_t rate, int64_t nowMs) const {
  // A time no later than the last one changes nothing, so a lagging reading takes no tokens away.
  if (nowMs <= b.at) return;
  int64_t full = int64_t(rate) * 1000;
  // Past a second of rest the bucket is full whatever it held (and no product overflows).
  b.tokens = nowMs - b.at >= 1000 ? full : std::min(full, b.tokens + (nowMs - b.at) * int64_t(rate));
  b.at = nowMs;
}

int64_t SendLimiter::WaitMs(const Bucket& b, uint64_t rate, std::size_t bytes) {
  int64_t lack = int64_t(bytes) * 1000 - b.tokens;
  if (lack <= 0) return 0;
  // Rounded up, since rounding down would name a time too early: a lack of 1001 at rate 1000 gives
  // 2000 / 1000 = 2 ms.
  return (lack + int64_t(rate) - 1) / int64_t(rate);
}

SendLimiter::Bucket& SendLimiter::Destination(const AddressBlock& prefix, int64_t nowMs) {
  auto [it, fresh] = destinations_.try_emplace(prefix);
  if (fresh) it->second = {int64_t(destinationRate_) * 1000, nowMs};
  Refill(it->second, destinationRate_, nowMs);
  return it->second;
}

bool SendLimiter::Take(const AddressBlock& prefix, std::size_t bytes, int64_t nowMs) {
  Refill(total_, totalRate_, nowMs);
  Bucket& d = Destination(prefix, nowMs);
  int64_t need = int64_t(bytes) * 1000;
  if (d.tokens < need || total_.tokens < need) return false;
  d.tokens -= need;
  total_.tokens -= need;
  return true;
}

int64_t SendLimiter::ReadyAt(const AddressBlock& prefix, std::size_t bytes, int64_t nowMs) {
  Refill(total_, totalRate_, nowMs);
  Bucket& d = Destination(prefix, nowMs);
  return nowMs + std::max(WaitMs(d, destinationRate_, bytes), WaitMs(total_, totalRate_, bytes));
}

void SendLimiter::Sweep(int64_t nowMs) {
  for (auto it = destinations_.begin(); it != destinations_.end();) {
    Refill(it->second, destinationRate_, nowMs);
    if (it->second.tokens >= int64_t(destinationRate_) * 1000) it = destinations_.erase(it);
    else ++it;
  }
}
