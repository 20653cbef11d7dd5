#include "ftp/command_loop.h"
#include "netlib/settings.h"
#include "platform/console/exit_chain.h"

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  FtpStartup();
  console::Halt(0);
}
