// seekwell: searches an Archie server and lists the files it finds.
#include "archie/archie_window.h"
#include "netlib/datagram_net.h"
#include "netlib/program_settings.h"

namespace {

// The help for -archie is written out here, so its entry in kSettings is a bare name, while
// -maxhits carries its own help there. The 100, 1000 and 5000 in that help are typed by hand and
// have to follow kMaxHits, kModernMaxHits and kMostMaxHits when those change.
constexpr char kUsage[] =
    "Usage: seekwell [-archie=HOST[:PORT]] [-maxhits=N] [-key=value ...]\n"
    "       seekwell --help | --version\n"
    "A window (it needs an X display) that asks an Archie server over UDP for files by\n"
    "name and lists what it finds.\n"
    "\n"
    "  -archie=HOST[:PORT]   the Archie server (default localhost, port 1525; also the\n"
    "                        environment variable archie); an IPv6 address with a\n"
    "                        port in brackets, [::1]:1525\n"
    "\n"
    "In the window: type a name in Target, check Exact for exact matches (else the\n"
    "server's regular expressions apply), choose Short or Long, optionally a Suffix the\n"
    "host names must end with, and press Search or Enter; Abort ends a search.\n"
    "In the list: Page Up/Down, arrows, Home/End, Ctrl+Home/End scroll; drag with the left\n"
    "button to select, Ctrl+Insert copies the selection.\n"
    "Exit codes: 0 the window was closed, 5 no X display or the network could not be set up,\n"
    "64 an option seekwell does not read.\n";

// What seekwell reads beyond the network settings.
constexpr ProgramSetting kSettings[] = {
    {"archie"},
    {"maxhits", "-maxhits=N",
     "ask for at most N matches (1 to 5000; else 100, with\n"
     "-modern 1000); with -modern the title says when the hits\n"
     "reach N that more may exist, and a reply line starting with\n"
     "ERROR shows whole"},
    kInet6Setting};

}  // namespace

int main(int argc, char** argv) {
  // A code of 0 or more ends the program here as its exit code; only a negative one lets it go on.
  if (int code = StartProgram(argc, argv, "seekwell", kUsage, kSettings); code >= 0) return code;
  // seekwell records address 0 and the port asked for as its socket's local ones.
  LiveDatagramNet net(NetOptions{.readsBoundName = false});
  // Declared after net, so it is destroyed before the network it runs on.
  ArchieProgram program;
  return RunSeekwell(program, net);
}
