/*
 * Starts the ping program. The arguments, usage text and settings table go to StartProgram first;
 * if that does not end the run, the live network and a fresh state are handed to RunKnockle, whose
 * result becomes the exit code.
 */
#include "netlib/program_settings.h"
#include "ping/knockle.h"
#include "ping/ping_settings.h"
#include "platform/console/console.h"

namespace {

constexpr char kUsage[] =
    "Usage: knockle [HOST [PERIOD]] [-d] [-key=value ...]\n"
    "       knockle --help | --version\n"
    "Sends an ICMP echo request to HOST every PERIOD seconds and prints a line per answer\n"
    "with its round-trip time. Without any parameter it asks \"host : \".\n"
    "\n"
    "  HOST     a name, a dotted quad or an IPv6 address, pinged with ICMPv6 (a :port\n"
    "           after it is ignored; [fd00::1]:7 for IPv6)\n"
    "  PERIOD   whole seconds between requests (default 1; not a number: back to back)\n"
    "  -d       sets the debug flags (nothing reads them)\n"
    "\n"
    "Keys: + lengthens the period (eight presses double it), - shortens it, Escape ends,\n"
    "any other key sends the next request at once; Ctrl+C ends.\n"
    "Needs root or the cap_net_raw capability for its raw ICMP socket.\n"
    "Exit codes: 0 ended, 1 unknown host, 2 raw ICMP socket refused,\n"
    "5 the network could not be set up, 64 an option knockle does not read.\n";

}  // namespace

int main(int argc, char** argv) {
  // Zero ends the program here too; only a negative code lets it go on to the ping itself.
  if (int code = StartProgram(argc, argv, "knockle", kUsage, kKnockleSettings); code >= 0) return code;
  LiveDatagramNet net(kKnockleNetOptions);
  // Lives on main's stack beside the network, so both outlast the whole run.
  PingState state;
  return RunKnockle(console::Crt(), net, state);
}
