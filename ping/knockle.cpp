/*
 * Runs the ping program from its parameters to its exit code. After start-up it repeats one round:
 * send a request, show what arrives until the deadline or a key press, then handle the keys.
 * PingState carries the sequence, period and last key between these steps. Failures before the
 * loop return early, and once the session has started they close it first.
 */
#include "ping/knockle.h"

#include "netlib/failure.h"
#include "netlib/netconfig.h"
#include "netlib/settings.h"
#include "ping/echo_request.h"
#include "ping/icmp_message.h"
#include "ping/period.h"

namespace {

constexpr uint16_t kDebugFlagsOptionD = 153;

void TakeHostAndPeriod(console::Console& crt, PingState& ping) {
  if (ParamCount() > 0) {
    ping.hostText = PositionalParam(1);
    ping.periodText = PositionalParam(2);
  } else {
    crt.Write("host : ");
    ping.hostText = crt.ReadLine();
    ping.periodText.clear();
  }
}

}  // namespace

// The body runs before the tests, so even a passed deadline or a waiting key allows one receive.
void WaitForAnswers(console::Console& crt, PingNet& net, PingState& ping) {
  do {
    net.NetYield();
    if (net.ReceiveDatagram(ping.reply, kReplyBufferSize, 0, ping.replyLength, ping.icmpSocket))
      ShowIcmpMessage(crt, ping, ping.reply, ping.replyLength, ping.hostAddress,
                      NetConfig.localAddress, uint16_t(net.TickCount() & 0xFFFF));
  } while (!net.DeadlinePassed(ping.deadline) && !crt.KeyPressed());
}

void ReadWaitingKeys(console::Console& crt, PingState& ping) {
  while (crt.KeyPressed()) {
    ping.lastKey = crt.ReadKey();
    // The period keeps its fraction and only periodMs is rounded, so steps don't gather rounding
    // errors: eight "+" presses take 1000 to 2000.
    if (ChangePeriod(ping.lastKey, ping.period)) ping.periodMs = RoundPeriod(ping.period);
  }
}

int RunKnockle(console::Console& crt, PingNet& net, PingState& ping) {
  crt.WriteLine("knockle: pings a host at a steady period (+ longer, - shorter, Esc ends)");
  TakeHostAndPeriod(crt, ping);
  if (SettingValue("d") != NotFound) NetConfig.debugFlags = kDebugFlagsOptionD;
  if (!net.NetStartup(LoadNetConfig())) return EndNoSession("knockle");

  ping.sequence = 1;
  ping.payloadSize = 20;
  ping.period = PeriodFromText(ping.periodText);
  ping.periodMs = RoundPeriod(ping.period);
  ping.lastKey = ' ';
  ping.hostAddress = 0;
  uint16_t unusedPort = 0;
  net.ResolveHostPort(ping.hostText, ping.hostAddress, unusedPort);
  uint16_t lookupError = net.LookupError();
  crt.WriteLine("Trying " + AddressToText(ping.hostAddress));
  // Must match the first sequence sent, or the first answer would be preceded by an empty line.
  ping.expectedSequence = 1;
  if (!net.OpenIcmp(ping.hostAddress, 1, ping.icmpSocket)) {
    bool refused = net.RawSocketRefused();
    net.NetCleanup();
    crt.Flush();
    // Tested before the address, so a refused socket is the reported reason even if the host is
    // unknown too.
    if (refused) return EndNoRawRight("knockle", ping.hostText);
    if (ping.hostAddress == 0) return EndHostUnknown("knockle", ping.hostText, lookupError);
    return EndNoSocket("knockle", ping.hostText, ping.icmpSocket.lastError);
  }

  while (ping.lastKey != console::kEscape) {
    ping.sendTime = net.TickCount();
    // The send time travels as the identifier and returns in the reply, so no table of send times
    // is needed.
    SendEchoRequest(crt, net, ping, ping.sequence, uint16_t(ping.sendTime & 0xFFFF),
                    ping.payloadSize, 0);
    ping.deadline = net.DeadlineAfterMs(ping.periodMs);
    WaitForAnswers(crt, net, ping);
    ping.sequence++;
    ReadWaitingKeys(crt, ping);
  }
  // Moves off the last answer line, which ended without a newline.
  crt.WriteLine();
  net.CloseSocket(ping.icmpSocket);
  net.NetCleanup();
  return 0;
}
