/*
 * Checks how host texts become addresses and ports, mostly without a real resolver. The fixtures
 * install lookup functions that answer from the table in known and append each requested name to
 * asked, so a test can compare both the result and the exact order of lookups. Most cases are rows
 * of a table run in a loop. The last test uses no fixture and asks the system's resolver.
 */
#include "netlib/resolve.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "netlib/netconfig.h"
#include "platform/sockets/lookup.h"
#include "platform/sockets/winsock.h"

namespace {

// Answers from a table and remembers every name asked for.
class Resolve : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetNetConfig();
    // The name is recorded before the table is searched, so failed lookups show up in asked too.
    winsock::SetNameLookup([this](const char* name, uint32_t& addr) {
      asked.push_back(name);
      auto it = known.find(name);
      if (it == known.end()) return false;
      addr = TextToAddress(it->second);
      return true;
    });
  }
  void TearDown() override {
    // The installed lookup holds a pointer to this fixture, so it must not outlive the test.
    winsock::SetNameLookup({});
    ResetNetConfig();
  }
  std::map<std::string, std::string> known;
  std::vector<std::string> asked;
};

// One row: domain list, host text and known names going in, then the lookups and address expected.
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
  // The failed lookup has to clear the address left by the one before it, not only return false.
  EXPECT_FALSE(ResolveHostAddress("nope", addr));
  EXPECT_EQ(addr, 0u);
}

// Either family: names answered from a table of address lists (IPv4 and IPv6, in the
// order the resolver would give them); every lookup remembered with its families.
class ResolveBoth : public ::testing::Test {
 protected:
  // Two lookups, told apart in asked by a suffix: "/4" for the IPv4 one, "/46" for the address
  // list with IPv6 wanted. That shows which path NetConfig.inet6 chose.
  void SetUp() override {
    ResetNetConfig();
    winsock::SetNameLookup([this](const char* name, uint32_t& addr) {
      asked.push_back(std::string(name) + "/4");
      auto it = known.find(name);
      if (it == known.end()) return false;
      // The IPv4 answer is the first entry without a colon; a name with IPv6 addresses alone, such
      // as v6only, fails here.
      for (const std::string& a : it->second)
        if (a.find(':') == std::string::npos) {
          addr = TextToAddress(a);
          return true;
        }
      return false;
    });
    winsock::SetAddressLookup(
        [this](const char* name, bool withIpv6, std::vector<winsock::HostAddress>& list) {
          asked.push_back(std::string(name) + (withIpv6 ? "/46" : "/4"));
          auto it = known.find(name);
          if (it == known.end()) return false;
          for (const std::string& a : it->second) {
            winsock::HostAddress h;
            uint16_t pos = 0;
            Ipv6Bytes bytes;
            Text zone;
            if (ParseIpv6Host(a, bytes, zone, pos)) {
              if (!withIpv6) continue;
              h.family = winsock::AF_INET6;
              std::copy(bytes.begin(), bytes.end(), h.addr6);
            } else {
              h.addr = TextToAddress(a);
            }
            list.push_back(h);
          }
          return true;
        });
  }
  void TearDown() override {
    winsock::SetNameLookup({});
    winsock::SetAddressLookup({});
    ResetNetConfig();
  }
  // Joins the addresses with single spaces, so that a whole list and its order compare as one
  // string.
  std::string Texts(const std::vector<NetAddress>& list) {
    std::string t;
    for (const NetAddress& a : list) t += (t.empty() ? "" : " ") + NetAddressToText(a);
    return t;
  }
  std::map<std::string, std::vector<std::string>> known;
  std::vector<std::string> asked;
};

struct BothCase {
  bool inet6;
  const char* domains;
  const char* text;
  std::vector<std::string> asked;
  const char* addresses;  // as NetAddressToText shows them, in order
  uint16_t port;          // the default is 23
};

TEST_F(ResolveBoth, LiteralsAlwaysNamesWithInet6) {
  known = {{"dual", {"fd00::5", "10.0.0.5", "fd00::6"}},
           {"v6only", {"fd00::7"}},
           {"v4only", {"10.0.0.4"}},
           {"x.b.com", {"fd00::8"}}};
  const BothCase cases[] = {
      // IPv6 literals are never looked up, with or without the setting.
      {false, "", "::1", {}, "::1", 23},
      {false, "", "fd00::2", {}, "fd00::2", 23},
      {false, "", "[fd00::2]:2121", {}, "fd00::2", 2121},
      {true, "a.com", "[::1]", {}, "::1", 23},
      {false, "", "2001:db8::1", {}, "2001:db8::1", 23},  // begins with digits, yet no dotted quad
      // Without it, names and dotted quads as ever: IPv4 only.
      {false, "", "dual", {"dual/4"}, "10.0.0.5", 23},
      {false, "", "v6only:21", {"v6only/4"}, "", 21},
      {false, "", "10.0.0.1:2100", {}, "10.0.0.1", 2100},
      // With it, every address in the resolver's order, through the domain list.
      {true, "", "dual", {"dual/46"}, "fd00::5 10.0.0.5 fd00::6", 23},
      {true, "", "v6only:21", {"v6only/46"}, "fd00::7", 21},
      {true, "", "v4only", {"v4only/46"}, "10.0.0.4", 23},
      {true, "a.com,b.com", "x", {"x.a.com/46", "x.b.com/46"}, "fd00::8", 23},
      {true, "a.com", "dual.", {"dual/46"}, "fd00::5 10.0.0.5 fd00::6", 23},
      {true, "a.com", "unknown", {"unknown.a.com/46", "unknown/46"}, "", 23},
      {true, "a.com", "10.0.0.1:21", {}, "10.0.0.1", 21},
  };
  for (const BothCase& c : cases) {
    SCOPED_TRACE(c.text);
    NetConfig.inet6 = c.inet6;
    NetConfig.domainList = c.domains;
    asked.clear();
    std::vector<NetAddress> list;
    uint16_t port = 23;
    ResolveHostPortAll(c.text, list, port);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(Texts(list), c.addresses);
    EXPECT_EQ(port, c.port);
    NetAddress first;
    // Set back because the call changes the port only when the text has one, and the first run may
    // have changed it.
    port = 23;
    ResolveHostPort(c.text, first, port);
    EXPECT_EQ(first, list.empty() ? NetAddress{} : list.front());
  }
}

// A zone of digits is taken as the interface number itself, so no interface 7 need exist here; lo
// is looked up by name.
TEST_F(ResolveBoth, ZonesNameAnInterface) {
  std::vector<NetAddress> list;
  uint16_t port = 0;
  ResolveHostPortAll("fe80::1%7", list, port);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].scopeId, 7u);
  ResolveHostPortAll("[fe80::1%lo]:21", list, port);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].scopeId, winsock::InterfaceIndex("lo"));
  EXPECT_NE(list[0].scopeId, 0u);
  EXPECT_EQ(port, 21);
  // A zone that names no interface resolves to nothing, as an unknown name does.
  ResolveHostPortAll("fe80::1%nosuch0", list, port);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(winsock::WSAGetLastError(), winsock::WSAHOST_NOT_FOUND);
  // Literals with a zone never reach the name lookups, not even the one that failed.
  EXPECT_TRUE(asked.empty());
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
