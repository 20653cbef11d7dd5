#include "netlib/testing/host_table.h"

#include <gtest/gtest.h>

#include <map>

#include "netlib/address.h"
#include "netlib/testing/ipv6_from_text.h"

namespace {

struct HostCase {
  const char* text;
  NetAddress address;
  uint16_t port;  // 7 when the text names none
  bool unknown;
};

// The fakes' lookups read a host text as the library does: the same texts, the same
// address and port, so that a test of a program's host argument means the live one too.
TEST(HostTable, TakesTheTextApartAsTheLibraryDoes) {
  const NetAddress known = TextToAddress("10.0.0.2");
  const NetAddress six = Ipv6FromText("fd00::2");
  const std::map<Text, NetAddress> hosts{{"server.test", known}};
  const HostCase cases[] = {
      {"server.test", known, 7, false},
      {"server.test:2121", known, 2121, false},
      {"server.test:21x", known, 21, false},  // the digits the port starts with
      {"10.0.0.3:80", TextToAddress("10.0.0.3"), 80, false},
      {"fd00::2", six, 7, false},
      {"[fd00::2]:2121", six, 2121, false},
      {"[fd00::2]", six, 7, false},
      {"fe80::1%eth0", Ipv6FromText("fe80::1"), 7, false},
      {"nowhere.test:21", 0, 21, true},
      {":21", 0, 21, false},  // no name: nothing to look up
      {"", 0, 7, false},
  };
  for (const HostCase& c : cases) {
    uint16_t port = 7;
    bool unknown = !c.unknown;
    EXPECT_EQ(LookupInHostTable(hosts, c.text, port, unknown), c.address) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
    EXPECT_EQ(unknown, c.unknown) << c.text;
  }
}

}  // namespace
