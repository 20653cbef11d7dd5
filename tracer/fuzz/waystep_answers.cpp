// waystep's answer handling: a whole trace over the scripted network, each probe answered
// (or not) by arbitrary ICMP messages from arbitrary addresses after arbitrary delays,
// with stray messages between. The trace ends, and every row it writes is printable text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "netlib/address.h"
#include "netlib/settings.h"
#include "netlib/testing/fake_datagram_net.h"
#include "netlib/testing/icmp_replies.h"
#include "platform/console/testing/scripted_console.h"
#include "tests/fuzz/check.h"
#include "tracer/waystep.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  console::ScriptedConsole crt;
  FakeDatagramNet net{kWaystepNetOptions};
  TracerState state;
  // An IPv4 trace, or an IPv6 one (its answers ICMPv6's).
  const bool v6 = in.ConsumeBool();
  Ipv6Bytes dest6{0xFD, 0, 0, 3};
  dest6[15] = 3;
  const NetAddress dest = v6 ? Ipv6Host(dest6) : NetAddress(TextToAddress("10.0.3.3"));
  net.hosts["dest.test"] = dest;
  net.names[dest] = "dest.test";
  std::vector<std::string> params = {"dest.test", std::to_string(in.ConsumeIntegralInRange(0, 1)),
                                     std::to_string(in.ConsumeIntegralInRange(0, 4))};
  if (in.ConsumeBool()) params.push_back("-ping");
  if (in.ConsumeBool()) params.push_back("-noid");
  int probe = 1;
  while (in.remaining_bytes() > 0) {
    std::string bytes = in.ConsumeRandomLengthString(120);
    // From the destination, a router of the path, or anywhere.
    NetAddress from = dest;
    if (!in.ConsumeBool()) {
      if (v6) {
        Ipv6Bytes any{};
        for (uint8_t& b : any) b = in.ConsumeIntegral<uint8_t>();
        from = Ipv6Host(any);
      } else {
        from = in.ConsumeIntegral<uint32_t>();
      }
    }
    std::vector<uint8_t> message(bytes.begin(), bytes.end());
    if (in.ConsumeBool()) {
      const NetAddress& about = in.ConsumeBool() ? dest : from;
      message = v6 ? Quoting6(message, about.ipv6) : Quoting(message, about.ipv4);
    }
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
      net.Queue({message, from});
    } else {
      net.AnswerSend(probe, in.ConsumeIntegralInRange<uint32_t>(0, 40), {message, from});
      probe += in.ConsumeIntegralInRange(0, 2);
    }
  }
  SetCommandLine(params);
  RunWaystep(crt, net, state);
  FuzzCheck(net.openSockets == 0 && net.sent.size() <= 60 * 4);
  for (unsigned char c : crt.Transcript()) FuzzCheck((c >= 32 && c < 127) || c == '\n');
  return 0;
}
