/*
 * Builds the failure text around the path of the running executable.
 */
#include "platform/sockets/raw_right.h"

#include <unistd.h>

namespace winsock {

std::string MissingRawRightReason() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink adds no terminating zero, so the length must come from n.
  std::string executable = n > 0 ? std::string(path, std::size_t(n)) : "the program";
  return "opening a raw ICMP socket needs root or the CAP_NET_RAW capability; "
         "grant it (as root) with: setcap cap_net_raw+ep " + executable;
}

}  // namespace winsock
