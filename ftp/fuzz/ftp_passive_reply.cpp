// The data port of EPSV and PASV replies from arbitrary reply lines.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ftp/passive_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Text reply = CutText(std::string_view(reinterpret_cast<const char*>(data), size));
  uint16_t port = 0;
  if (EpsvPort(reply, port) && (port == 0 || reply.compare(0, 3, "229") != 0)) std::abort();
  port = 0;
  if (PasvPort(reply, port) && (port == 0 || reply.compare(0, 3, "227") != 0)) std::abort();
  return 0;
}
