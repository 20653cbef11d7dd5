// knockle's wait loop and ICMP display on arbitrary messages: each arrives on the
// program's socket (a datagram socket here, as raw ICMP needs a right fuzzing should not)
// and becomes one line of printable text, an answer line or an ICMP message line.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "netlib/fuzz/loopback_pair.h"
#include "netlib/netconfig.h"
#include "ping/knockle.h"
#include "ping/ping_state.h"
#include "platform/console/testing/scripted_console.h"
#include "tests/fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NetSocket peer;
  static PingState ping;
  static LiveDatagramNet net{NetOptions{}};
  static bool open = ConnectDatagramPair(ping.icmpSocket, peer);
  if (!open) return 0;
  FuzzedDataProvider in(data, size);
  console::ScriptedConsole crt;
  if (in.ConsumeBool()) {  // an IPv6 host: ICMPv6's messages
    Ipv6Bytes host{};
    for (uint8_t& b : host) b = in.ConsumeIntegral<uint8_t>();
    ping.hostAddress = Ipv6Host(host);
  } else {
    ping.hostAddress = in.ConsumeIntegral<uint32_t>();
  }
  NetConfig.localAddress = in.ConsumeIntegral<uint32_t>();
  ping.expectedSequence = in.ConsumeIntegral<uint16_t>();
  ping.periodMs = in.ConsumeIntegral<uint16_t>();
  int shown = 0;
  while (in.remaining_bytes() > 0) {
    std::string message = in.ConsumeRandomLengthString(600);
    if (!SendDatagram(reinterpret_cast<const uint8_t*>(message.data()), uint16_t(message.size()),
                      0, peer))
      continue;
    ping.deadline = net.ClockNow();  // one round
    WaitForAnswers(crt, net, ping);
    if (message.size() <= kReplyBufferSize) ++shown;
  }
  std::string text = crt.Transcript();
  for (unsigned char c : text) FuzzCheck((c >= 32 && c < 127) || c == '\n');
  // Each message shown ends a line or rewrites its own; a lost answer adds an empty one.
  FuzzCheck(shown == 0 || !text.empty());
  return 0;
}
