// seekwell: searches an Archie server and lists the files it finds.
#include "archie/archie_window.h"
#include "netlib/session.h"
#include "netlib/settings.h"

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  SetProgramKind(ProgramKind::Archie);
  SeekwellApp app;
  return app.Run();
}
