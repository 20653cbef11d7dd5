#include "tracer/waystep.h"

#include "netlib/datagram.h"
#include "netlib/failure.h"
#include "netlib/netconfig.h"
#include "netlib/program_settings.h"
#include "netlib/settings.h"
#include "tracer/hop_line.h"
#include "tracer/icmp_answer.h"
#include "tracer/tracer_clock.h"

namespace {

constexpr uint8_t kProtocolIcmp = 1;
constexpr uint16_t kReadRetrySeconds = 1000;
constexpr uint8_t kNoMessageType = 255;

// Tick counts wrap like the 32-bit clock they come from.
int32_t TicksAfter(int32_t ticks, int32_t add) { return int32_t(uint32_t(ticks) + uint32_t(add)); }
int32_t TicksSince(int32_t start, uint32_t now) { return int32_t(now - uint32_t(start)); }

class TraceRun {
 public:
  TraceRun(console::Console& crt, DatagramNet& net, TracerState& state)
      : crt_(crt), net_(net), s_(state) {}

  int Run() {
    TakeHostText();
    crt_.SetBreak(false);  // Escape is the way to stop a trace
    if (!net_.NetStartup(LoadNetConfig())) return EndNoSession("waystep");
    crt_.WriteLine("attached");
    uint16_t ignoredPort = 0;
    s_.destAddress = NetAddress();
    net_.ResolveHostPort(s_.hostText, s_.destAddress, ignoredPort);
    uint16_t lookupError = s_.destAddress == NetAddress() ? net_.LookupError() : 0;
    s_.probePort = kFirstProbePort;
    if (!OpenListenSocket()) return End(EndNoRawRight("waystep", s_.hostText));
    if (s_.destAddress == NetAddress())
      return End(EndHostUnknown("waystep", s_.hostText, lookupError));
    crt_.WriteLine("Trying " + NetAddressToText(s_.destAddress));
    TakeParameters();
    // Counted in int so that a limit of 32767 still ends the loop.
    for (int hop = 1; hop <= s_.maxHops; ++hop) {
      s_.hop = int16_t(hop);
      if (!s_.traceDone && !s_.stopRequested) TraceHop();
    }
    if (s_.traceDone) {
      crt_.WriteLine();
      crt_.WriteLine(FinishedText(s_.answer, s_.destAddress.family));
    }
    return End(kExitTraced);
  }

 private:
  void TakeHostText() {
    s_.hostText = PositionalParam(1);
    if (s_.hostText.empty()) {
      crt_.Write("Host : ");
      s_.hostText = CutText(crt_.ReadLine());
    }
  }

  // False only when the system refuses raw sockets for lack of the right: any
  // other failure leaves the trace running, its probes without answers. In the
  // destination's family: ICMPv6 for an IPv6 trace.
  bool OpenListenSocket() {
    return net_.OpenIcmp(NoAddress(s_.destAddress.family), kProtocolIcmp, s_.listenSocket) ||
           !net_.RawSocketRefused();
  }

  void TakeParameters() {
    Text wait = PositionalParam(2), probes = PositionalParam(3);
    if (!wait.empty()) s_.waitSeconds = int16_t(TextToInt(wait));
    if (!probes.empty()) s_.probesPerHop = int16_t(TextToInt(probes));
    s_.pingMode = SettingValue("ping") != NotFound;
    s_.noNames = SettingValue("noid") != NotFound;
    s_.precise = AdditionOn("precise");
    s_.traceDone = false;
    s_.stopRequested = false;
  }

  void TraceHop() {
    crt_.Write(HopNumberText(s_.hop));
    s_.lineAddress = NetAddress();
    net_.OpenDatagram(s_.destAddress, 0, s_.probePort, s_.probeSocket);
    for (int probe = 1; probe <= s_.probesPerHop; ++probe) {
      s_.probe = int16_t(probe);
      if (!s_.stopRequested) RunProbe();
      DrainKeys();
    }
    net_.CloseSocket(s_.probeSocket);
    crt_.WriteLine();
    ++s_.probePort;
  }

  void RunProbe() {
    s_.probeStart = int32_t(net_.ClockNow());
    ClearAnswer();
    s_.deadline = TicksAfter(s_.probeStart, WaitTicks(s_.waitSeconds));
    s_.probeStartNs = net_.MonotonicNs();
    if (s_.pingMode)
      net_.SendEchoProbe(s_.destAddress, uint8_t(s_.hop), 0);
    else
      net_.SendDatagram(s_.answer, 1, uint16_t(s_.hop), s_.probeSocket);
    crt_.Flush();
    WaitForAnswer();
    s_.elapsedTicks = TicksSince(s_.probeStart, net_.ClockNow());
    s_.elapsedNs = net_.MonotonicNs() - s_.probeStartNs;
    ShowProbe();
  }

  // Ends at the first message about the trace, at the deadline, or at a key
  // (left for DrainKeys). One such message is read; later ones stay queued for
  // the next probes.
  void WaitForAnswer() {
    for (;;) {
      if (net_.BytesAvailable(s_.listenSocket) > 0 && ReadAnswer()) return;
      if (net_.DeadlinePassed(TickTime(s_.deadline))) return;
      if (crt_.KeyPressed()) return;
    }
  }

  // False when the message was about a datagram to another address and is dropped.
  bool ReadAnswer() {
    uint16_t got = 0;
    if (!net_.ReceiveDatagram(s_.answer, kAnswerSize, kReadRetrySeconds, got, s_.listenSocket))
      return true;
    if (AboutOtherDestination(s_.answer, got, s_.destAddress)) {
      ClearAnswer();
      return false;
    }
    s_.answerFrom = s_.listenSocket.remoteHost;
    return true;
  }

  void ClearAnswer() {
    s_.answer[0] = kNoMessageType;
    s_.answer[1] = 0;
  }

  void ShowProbe() {
    if (!ProbeAnswered(s_)) {
      crt_.Write(kNoAnswer);
      return;
    }
    if (s_.answerFrom != s_.lineAddress) {
      if (s_.lineAddress != NetAddress()) {
        crt_.WriteLine();
        crt_.Write(kSecondGatewayIndent);
      }
      s_.hostName.clear();
      if (!s_.noNames) net_.AddressToHostName(s_.answerFrom, s_.hostName);
      crt_.Write(GatewayText(s_.answerFrom, s_.hostName));
    }
    crt_.Write(s_.precise ? PreciseTimeGroupText(s_.elapsedNs)
                          : TimeGroupText(TicksToMs(s_.elapsedTicks)));
    s_.lineAddress = s_.answerFrom;
    if (s_.answer[0] == IcmpTypesFor(s_.destAddress).destUnreachable ||
        s_.answerFrom == s_.destAddress)
      s_.traceDone = true;
  }

  void DrainKeys() {
    while (crt_.KeyPressed()) {
      if (crt_.ReadKey() == console::kEscape) s_.stopRequested = true;
    }
  }

  int End(int code) {
    net_.CloseSocket(s_.listenSocket);
    net_.NetCleanup();
    crt_.Flush();
    return code;
  }

  console::Console& crt_;
  DatagramNet& net_;
  TracerState& s_;
};

}  // namespace

int RunWaystep(console::Console& crt, DatagramNet& net, TracerState& state) {
  crt.WriteLine("waystep: route tracer (any key ends a probe's wait, Esc stops the trace)");
  return TraceRun(crt, net, state).Run();
}

