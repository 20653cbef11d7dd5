#include <cstdio>

#include "ftp/transfers.h"
#include "platform/console/console.h"
#include "platform/dos/clock.h"

Text ProgressText(int64_t count, uint32_t elapsedTicks) {
  if (elapsedTicks == 0) elapsedTicks = 1;
  double rate = double(count) * dos::kPcTicksPerSecond / elapsedTicks / 1000;
  char figures[2][40];
  std::snprintf(figures[0], sizeof figures[0], "%10lld", static_cast<long long>(count));
  std::snprintf(figures[1], sizeof figures[1], "%10.3f", rate);
  // A rate that fills its field would run into the count: one space still parts them.
  Text separator = figures[1][0] == ' ' ? "" : " ";
  return Text("Bytes = ") + figures[0] + separator + figures[1] + " K bytes/sec ";
}

void ShowProgress(int64_t count, uint32_t startTicks) {
  console::Console& con = console::Crt();
  con.Write(ProgressText(count, dos::PcTimerTicks() - startTicks));
  con.GotoXY(1, con.WhereY());  // the next report overwrites this one
}
