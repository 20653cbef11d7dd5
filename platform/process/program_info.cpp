/*
 * Answers the two informational arguments on standard output and tells the caller whether it did,
 * leaving the ending of the program to the caller.
 */
#include "platform/process/program_info.h"

#include <cstdio>
#include <cstring>

#include "netsuite_version.h"

namespace process {
namespace {

constexpr char kNetworkSettings[] =
    "\n"
    "Settings are read from the command line (-key=value, or -key for an empty value; the key\n"
    "in any case), or else from the environment variable of that name. Every program reads\n"
    "the network settings ip, myip, netmask, gateway, mygateway, dns, dns-host, dns2, time,\n"
    "time-host, time2, mtu, mss, rwin, and domain (suffixes tried when a name is looked up).\n";

}  // namespace

bool AnswerInfoRequest(int argc, char** argv, const char* program, const char* usage,
                       const std::string& additions) {
  // The scan starts after the program's own name and stops at the first match, so "--help
  // --version" prints only the help. The comparison is exact: "--HELP" is passed over.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s (netsuite) %s\n", program, NETSUITE_VERSION);
      return true;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage, stdout);
      std::fputs(additions.c_str(), stdout);
      std::fputs(kNetworkSettings, stdout);
      return true;
    }
  }
  return false;
}

}  // namespace process
