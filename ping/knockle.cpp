#include "ping/knockle.h"

#include "netlib/datagram.h"
#include "netlib/deadline.h"
#include "netlib/failure.h"
#include "netlib/netconfig.h"
#include "netlib/resolve.h"
#include "netlib/session.h"
#include "netlib/settings.h"
#include "ping/echo_request.h"
#include "ping/icmp_message.h"
#include "ping/period.h"
#include "ping/ping_state.h"
#include "platform/console/console.h"
#include "platform/sockets/winsock.h"

PingState Ping;

namespace {

constexpr uint16_t kDebugFlagsOptionD = 153;
// knockle records address 0 and the port asked for as its socket's local ones.
constexpr NetOptions kKnockleSockets{.readsBoundName = false};

void TakeHostAndPeriod() {
  console::Console& crt = console::Crt();
  if (ParamCount() > 0) {
    Ping.hostText = PositionalParam(1);
    Ping.periodText = PositionalParam(2);
  } else {
    crt.Write("host : ");
    Ping.hostText = crt.ReadLine();
    Ping.periodText.clear();
  }
}

}  // namespace

void WaitForAnswers() {
  console::Console& crt = console::Crt();
  do {
    NetYield();
    if (ReceiveDatagram(Ping.reply, kReplyBufferSize, 0, Ping.replyLength, Ping.icmpSocket))
      ShowIcmpMessage(Ping.reply, Ping.replyLength, Ping.hostAddress, NetConfig.localAddress);
  } while (!DeadlinePassed(Ping.deadline) && !crt.KeyPressed());
}

void ReadWaitingKeys() {
  console::Console& crt = console::Crt();
  while (crt.KeyPressed()) {
    Ping.lastKey = crt.ReadKey();
    if (ChangePeriod(Ping.lastKey, Ping.period)) Ping.periodMs = RoundPeriod(Ping.period);
  }
}

int RunKnockle() {
  console::Console& crt = console::Crt();
  crt.WriteLine("knockle: pings a host at a steady period (+ longer, - shorter, Esc ends)");
  TakeHostAndPeriod();
  if (SettingValue("d") != NotFound) NetConfig.debugFlags = kDebugFlagsOptionD;
  if (!NetStartup(LoadNetConfig())) return EndNoSession("knockle");

  Ping.sequence = 1;
  Ping.payloadSize = 20;
  Ping.period = PeriodFromText(Ping.periodText);
  Ping.periodMs = RoundPeriod(Ping.period);
  Ping.lastKey = ' ';
  Ping.hostAddress = 0;
  uint16_t unusedPort = 0;
  ResolveHostPort(Ping.hostText, Ping.hostAddress, unusedPort);
  uint16_t lookupError = LastNetError();
  crt.WriteLine("Trying " + AddressToText(Ping.hostAddress));
  Ping.expectedSequence = 1;
  if (!OpenIcmp(Ping.hostAddress, 1, Ping.icmpSocket, kKnockleSockets)) {
    bool refused = winsock::RawSocketRefused();
    NetCleanup();
    crt.Flush();
    if (refused) return EndNoRawRight("knockle", Ping.hostText);
    if (Ping.hostAddress == 0) return EndHostUnknown("knockle", Ping.hostText, lookupError);
    return EndNoSocket("knockle", Ping.hostText, Ping.icmpSocket.lastError);
  }

  while (Ping.lastKey != console::kEscape) {
    Ping.sendTime = TickCount();
    SendEchoRequest(Ping.sequence, uint16_t(Ping.sendTime & 0xFFFF), Ping.payloadSize, 0);
    Ping.deadline = DeadlineAfterMs(Ping.periodMs);
    WaitForAnswers();
    Ping.sequence++;
    ReadWaitingKeys();
  }
  crt.WriteLine();
  CloseSocket(Ping.icmpSocket);
  NetCleanup();
  return 0;
}
