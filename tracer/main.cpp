#include <cstdio>

#include "netlib/settings.h"
#include "platform/console/console.h"
#include "platform/sockets/raw_right.h"
#include "tracer/waystep.h"

TracerState Tracer;

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  LiveTracerNet net;
  int code = RunWaystep(console::Crt(), net, Tracer);
  if (code == kExitNoRawRight) std::fputs(winsock::MissingRawRightMessage("waystep").c_str(), stderr);
  return code;
}
