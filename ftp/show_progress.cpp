#include <cstdio>

#include "ftp/transfers.h"
#include "platform/console/console.h"
#include "platform/dos/clock.h"

Text ProgressText(int64_t count, uint32_t elapsedTicks) {
  if (elapsedTicks == 0) elapsedTicks = 1;
  double rate = double(count) * dos::kPcTicksPerSecond / elapsedTicks / 1000;
  char text[80];
  std::snprintf(text, sizeof text, "Bytes = %10lld%10.3f K bytes/sec ", static_cast<long long>(count),
                rate);
  return text;
}

void ShowProgress(int64_t count, uint32_t startTicks) {
  console::Console& con = console::Crt();
  con.Write(ProgressText(count, dos::PcTimerTicks() - startTicks));
  con.GotoXY(1, con.WhereY());  // the next report overwrites this one
}
