#include "ping/knockle.h"

#include <algorithm>
#include <optional>

#include "netlib/failure.h"
#include "netlib/net_address.h"
#include "netlib/netconfig.h"
#include "netlib/settings.h"
#include "ping/echo_request.h"
#include "ping/icmp_message.h"
#include "ping/period.h"
#include "platform/console/exit_chain.h"
#include "platform/process/exit_report.h"

namespace {

constexpr uint16_t kDebugFlagsOptionD = 153;
// The closest spacing of requests for a user other than root (as iputils ping allows).
constexpr int64_t kUserGapNs = 2'000'000;
// The wait after the last request of a count, when its period is shorter: time for
// its answer to come.
constexpr uint16_t kLastAnswerWaitMs = 1000;
// With the summary, as ping: the code when no request was answered.
constexpr int kExitNoAnswer = 1;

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

// The local address the ICMP lines show, in the host's family.
NetAddress LocalAddressFor(const NetAddress& host) {
  if (!IsInet6(host)) return NetConfig.localAddress;
  return IsInet6(NetConfig.localHost) ? NetConfig.localHost : NoAddress(AddressFamily::Inet6);
}

void ReceiveAndShow(console::Console& crt, DatagramNet& net, PingState& ping) {
  if (net.ReceiveDatagram(ping.reply, kReplyBufferSize, 0, ping.replyLength, ping.icmpSocket))
    ShowIcmpMessage(crt, ping, ping.reply, ping.replyLength, ping.hostAddress,
                    LocalAddressFor(ping.hostAddress), uint16_t(net.ClockNow() & 0xFFFF),
                    net.MonotonicNs());
}

// Until 2 ms have passed since the last request went out; answers are shown meanwhile.
void WaitForUserGap(console::Console& crt, DatagramNet& net, PingState& ping) {
  if (ping.requestsMade == 0) return;
  while (!net.MomentPassed(ping.lastSentNs + kUserGapNs)) {
    net.NetYield();
    ReceiveAndShow(crt, net, ping);
  }
}

}  // namespace

void WaitForAnswers(console::Console& crt, DatagramNet& net, PingState& ping, bool last) {
  do {
    net.NetYield();
    ReceiveAndShow(crt, net, ping);
    if (last && AllAnswered(ping.statistics)) break;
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

int ShowSummary(console::Console& crt, DatagramNet& net, PingState& ping) {
  bool answered = ping.statistics.received > 0;
  if (!ping.additions.summary) return process::kExitNormal;
  if (!ping.summaryShown) {
    ping.summaryShown = true;
    for (const std::string& line :
         SummaryLines(ping.statistics, HostWithoutPort(ping.hostText), net.MonotonicNs()))
      crt.WriteLine(line);
    crt.Flush();
  }
  return answered ? process::kExitNormal : kExitNoAnswer;
}

int RunKnockle(console::Console& crt, DatagramNet& net, PingState& ping) {
  Text problem;
  if (!ReadPingAdditions(ping.additions, problem))
    return process::RecordFailure(process::kExitUsage, "knockle", "", problem);
  crt.WriteLine("knockle: pings a host at a steady period (+ longer, - shorter, Esc ends)");
  TakeHostAndPeriod(crt, ping);
  if (SettingValue("d") != NotFound) NetConfig.debugFlags = kDebugFlagsOptionD;
  if (!net.NetStartup(LoadNetConfig())) return EndNoSession("knockle");
  ping.sequence = 1;
  ping.payloadSize = 20;
  ping.period = ping.additions.hasInterval ? ping.additions.intervalMs
                                           : PeriodFromText(ping.periodText);
  ping.periodMs = RoundPeriod(ping.period);
  ping.lastKey = ' ';
  ping.hostAddress = NetAddress();
  uint16_t unusedPort = 0;
  net.ResolveHostPort(ping.hostText, ping.hostAddress, unusedPort);
  uint16_t lookupError = net.LookupError();
  crt.WriteLine("Trying " + NetAddressToText(ping.hostAddress));
  ping.expectedSequence = 1;
  if (!net.OpenIcmp(ping.hostAddress, 1, ping.icmpSocket)) {
    bool refused = net.RawSocketRefused();
    net.NetCleanup();
    crt.Flush();
    if (refused) return EndNoRawRight("knockle", ping.hostText);
    if (ping.hostAddress == NetAddress()) return EndHostUnknown("knockle", ping.hostText, lookupError);
    return EndNoSocket("knockle", ping.hostText, ping.icmpSocket.lastError);
  }
  // Ctrl+C and the closed terminal end the program from within a wait: the summary then
  // comes from the exit chain, and with it the code.
  std::optional<console::ExitHandler> summaryAtEnd;
  if (ping.additions.summary)
    summaryAtEnd.emplace([&crt, &net, &ping] {
      if (ping.summaryShown) return;
      crt.WriteLine();
      if (ShowSummary(crt, net, ping) != process::kExitNormal)
        console::ExitCode = kExitNoAnswer;
    });
  bool limited = !net.MaySendBackToBack();
  bool last = false;
  while (ping.lastKey != console::kEscape && !last) {
    if (limited) WaitForUserGap(crt, net, ping);
    ping.sendTime = net.ClockNow();
    ping.sendNs = net.MonotonicNs();
    uint16_t identifier = uint16_t(ping.sendTime & 0xFFFF);
    if (SendEchoRequest(crt, net, ping, ping.sequence, identifier, ping.payloadSize, 0))
      RecordRequest(ping.statistics, ping.sequence, identifier, ping.sendNs);
    ping.lastSentNs = net.MonotonicNs();
    ping.requestsMade++;
    last = ping.additions.count > 0 && ping.requestsMade >= ping.additions.count;
    uint16_t waitMs = last ? std::max(ping.periodMs, kLastAnswerWaitMs) : ping.periodMs;
    ping.deadline = net.DeadlineAfterMs(waitMs);
    WaitForAnswers(crt, net, ping, last);
    ping.sequence++;
    ReadWaitingKeys(crt, ping);
  }
  crt.WriteLine();
  int code = ShowSummary(crt, net, ping);
  net.CloseSocket(ping.icmpSocket);
  net.NetCleanup();
  return code;
}
