/*
 * Tests host and port parsing and name lookup in both directions. The Resolve fixture puts a table
 * in place of the system's name lookup and records the names asked for, so a case can check the
 * order of the queries as well as the address. Two table-driven tests feed texts through
 * ResolveHost and ResolveHostPort and compare what comes back. The last test runs without the
 * fixture and goes to the real resolver, so the table hook has to be out again by then.
 */
#include "netlib/resolve.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "netlib/netconfig.h"
#include "platform/sockets/lookup.h"

namespace {

// Answers from a table and remembers every name asked for.
class Resolve : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetNetConfig();
    // The hook holds this fixture's address, so TearDown has to take it out before the object goes
    // away.
    winsock::SetNameLookup([this](const char* name, uint32_t& addr) {
      asked.push_back(name);
      auto it = known.find(name);
      if (it == known.end()) return false;
      addr = TextToAddress(it->second);
      return true;
    });
  }
  void TearDown() override {
    winsock::SetNameLookup({});
    ResetNetConfig();
  }
  std::map<std::string, std::string> known;
  std::vector<std::string> asked;
};

struct HostCase {
  const char* domains;
  const char* text;
  std::map<std::string, std::string> known;
  std::vector<std::string> asked;
  const char* address;
};

TEST_F(Resolve, DomainListOrder) {
  // addr starts as 7.7.7.7: a failed lookup clears it, a dotted quad overwrites the bytes it reaches.
  const HostCase cases[] = {
      {"a.com,b.com", "x", {}, {"x.a.com", "x.b.com", "x"}, "0.0.0.0"},
      {"a.com,b.com", "x", {{"x.b.com", "2.2.2.2"}, {"x", "9.9.9.9"}}, {"x.a.com", "x.b.com"},
       "2.2.2.2"},
      {"a.com,b.com", "x", {{"x", "9.9.9.9"}}, {"x.a.com", "x.b.com", "x"}, "9.9.9.9"},
      {"a.com,b.com", "x.", {{"x", "9.9.9.9"}}, {"x"}, "9.9.9.9"},  // absolute: no suffixes
      {"a.com b.com", "x:21", {}, {"x.a.com", "x.b.com", "x"}, "0.0.0.0"},
      {"", "x", {}, {"x"}, "0.0.0.0"},
      {" , ,", "x", {}, {"x"}, "0.0.0.0"},
      {"a.com", "3com.example", {{"3com.example", "9.9.9.9"}}, {}, "3.7.7.7"},  // never looked up
      {"a.com", "10.0.0.1:2100", {}, {}, "10.0.0.1"},
  };
  for (const HostCase& c : cases) {
    SCOPED_TRACE(std::string(c.domains) + " / " + c.text);
    NetConfig.domainList = c.domains;
    known = c.known;
    // The fixture lives through the whole loop, so names recorded by the row before must go first.
    asked.clear();
    IpAddress addr = TextToAddress("7.7.7.7");
    uint16_t pos = 0;
    ResolveHost(c.text, addr, pos);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(AddressToText(addr), c.address);
  }
}

struct PortCase {
  const char* text;
  const char* address;
  uint16_t port;
};

TEST_F(Resolve, HostAndPort) {
  known = {{"name", "5.6.7.8"}};
  // The port starts at 23 and keeps it unless a colon stands right where the address or name ends;
  // a colon with no digits after it gives 0. Large numbers keep their low bits: 70000 becomes
  // 4464, 99999 becomes 34463, and 999999 as the first quad byte becomes 63.
  const PortCase cases[] = {
      {"10.0.0.1:2100", "10.0.0.1", 2100}, {"name:21", "5.6.7.8", 21}, {"name", "5.6.7.8", 23},
      {"10.0.0.1", "10.0.0.1", 23},        {"name:", "5.6.7.8", 0},    {"10.0.0.1:x", "10.0.0.1", 0},
      {"name:70000", "5.6.7.8", 70000 & 0xFFFF}, {"unknown:21", "0.0.0.0", 21},
      {"", "0.0.0.0", 23},                 {":99", "0.0.0.0", 99},
      // Stray characters and odd numbers.
      {"10.0.0.1junk", "10.0.0.1", 23},    {"name::21", "5.6.7.8", 0},
      {"999999.1.2.3:99999", "63.1.2.3", 99999 & 0xFFFF},
      {"10.0.0.1 :21", "10.0.0.1", 23},
  };
  for (const PortCase& c : cases) {
    IpAddress addr = 0;
    uint16_t port = 23;
    ResolveHostPort(c.text, addr, port);
    EXPECT_EQ(AddressToText(addr), c.address) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

TEST_F(Resolve, LookupGivesTheFirstAddress) {
  known = {{"h", "1.2.3.4"}};
  IpAddress addr = 99;
  EXPECT_TRUE(ResolveHostAddress("h", addr));
  EXPECT_EQ(AddressToText(addr), "1.2.3.4");
  EXPECT_FALSE(ResolveHostAddress("nope", addr));
  EXPECT_EQ(addr, 0u);
}

// The system's resolver, with nothing but /etc/hosts' own entries.
TEST(ResolveSystem, LocalhostBothWays) {
  IpAddress addr = 0;
  ASSERT_TRUE(ResolveHostAddress("localhost", addr));
  EXPECT_EQ(AddressToText(addr), "127.0.0.1");
  Text name;
  EXPECT_TRUE(AddressToHostName(TextToAddress("127.0.0.1"), name));
  EXPECT_FALSE(name.empty());
  EXPECT_TRUE(ResolveHostAddress("127.0.0.2", addr));  // the stack takes dotted quads too
  EXPECT_EQ(AddressToText(addr), "127.0.0.2");
}

}  // namespace
