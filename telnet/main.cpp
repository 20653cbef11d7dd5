#include "netlib/session.h"
#include "netlib/settings.h"
#include "platform/console/exit_chain.h"
#include "telnet/startup.h"

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  SetProgramKind(ProgramKind::Telnet);
  TelnetStartup();
  console::Halt(0);
}
