#include "netlib/session.h"
#include "netlib/settings.h"
#include "platform/console/exit_chain.h"
#include "platform/process/program_info.h"
#include "telnet/startup.h"

namespace {

constexpr char kUsage[] =
    "Usage: tollan [HOST[:PORT] [PORT]] [-key=value ...]\n"
    "       tollan --help | --version\n"
    "A Telnet client: relays the keyboard to HOST and shows its output on an 80 x 25\n"
    "screen. Without HOST it asks \"Host : \" (a second word on that line is the port).\n"
    "\n"
    "  HOST     a name or a dotted quad, optionally with :PORT\n"
    "  PORT     the Telnet port (default 23)\n"
    "\n"
    "Keys: every key goes to the host, Ctrl+C included; Backspace goes out as DEL and\n"
    "Ctrl+Backspace as BS, cursor keys as VT100 sequences. The session ends when the host\n"
    "closes the connection.\n"
    "Exit codes: 0 the host closed the session, 1 unknown host, 3 could not connect,\n"
    "5 the network could not be set up, 255 the terminal was closed.\n";

}  // namespace

int main(int argc, char** argv) {
  if (process::AnswerInfoRequest(argc, argv, "tollan", kUsage)) return 0;
  SetCommandLine(argc, argv);
  SetProgramKind(ProgramKind::Telnet);
  console::Halt(TelnetStartup());
}
