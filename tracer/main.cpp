/*
 * Starts the program: the common start-up handles the arguments first, then the trace runs on the
 * real console and the live network, and its result becomes the exit code.
 */
#include "netlib/program_settings.h"
#include "platform/console/console.h"
#include "tracer/waystep.h"

namespace {

// The defaults and codes told here are set elsewhere: 10 seconds and 1 probe in TracerState, codes
// 0, 1, 2 and 5 by RunWaystep. A change there needs one here.
constexpr char kUsage[] =
    "Usage: waystep [HOST [WAIT [PROBES]]] [-ping] [-noid] [-key=value ...]\n"
    "       waystep --help | --version\n"
    "Lists the gateways on the path to HOST, hop by hop, with the time of each probe.\n"
    "Without HOST it asks \"Host : \".\n"
    "\n"
    "  HOST     a name, a dotted quad or an IPv6 address (a :port after it is ignored;\n"
    "           [fd00::1]:80 for IPv6), traced with ICMPv6 answers when IPv6\n"
    "  WAIT     seconds each probe waits for its answer (default 10)\n"
    "  PROBES   probes sent per hop (default 1)\n"
    "  -ping    probe with ICMP echo requests instead of UDP datagrams (also PING=1)\n"
    "  -noid    addresses only, no reverse name lookups (also NOID=1)\n"
    "\n"
    "Keys: any key ends the current probe's wait; Escape stops the trace after this hop.\n"
    "Needs root or the cap_net_raw capability for its raw ICMP socket.\n"
    "Exit codes: 0 traced or stopped, 1 unknown host, 2 raw ICMP socket refused,\n"
    "5 the network could not be set up, 64 an option waystep does not read.\n";

// What waystep reads beyond the network settings.
constexpr ProgramSetting kSettings[] = {
    {"ping"},
    {"noid"},
    {"precise", "-precise", "probe times from the monotonic clock, in ms with 3 decimals"},
    kInet6Setting,
};

}  // namespace

int main(int argc, char** argv) {
  // Zero is an exit code as well, so the test is >= 0 and a negative result alone lets the trace
  // start.
  if (int code = StartProgram(argc, argv, "waystep", kUsage, kSettings); code >= 0) return code;
  LiveDatagramNet net(kWaystepNetOptions);
  TracerState state;
  return RunWaystep(console::Crt(), net, state);
}
