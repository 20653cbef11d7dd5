#include "netlib/settings.h"
#include "ping/knockle.h"

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  return RunKnockle();
}
