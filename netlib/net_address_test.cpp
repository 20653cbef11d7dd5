/*
 * Checks the IPv6 parsing and the text forms against tables of cases, with the C library's
 * inet_pton as a second opinion. The literal table runs through both parsers, while the later
 * tests use inet_pton to build their expected or input bytes. Each loop prints the case's text on
 * a failure, so a new case needs no more than a new row.
 */
#include "netlib/net_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <utility>

namespace {

// Builds address bytes without the parser under test, so a fault in that parser cannot hide in the
// expected values. A text inet_pton refuses is reported as a failure of the calling test.
Ipv6Bytes Bytes(const char* text) {
  Ipv6Bytes b{};
  EXPECT_EQ(inet_pton(AF_INET6, text, b.data()), 1) << text;
  return b;
}

struct LiteralCase {
  const char* text;
  bool valid;
};

// Each judged as the C library judges it too, so a case that disagrees is a fault here.
TEST(NetAddress, LiteralFormsOfRfc4291) {
  // Several rows sit on either side of a limit: seven groups with "::" pass but eight with it do
  // not, and a dotted quad may follow six groups but not seven.
  const LiteralCase cases[] = {
      {"::", true}, {"::1", true}, {"1::", true}, {"fd00::2", true},
      {"2001:db8:0:0:1:0:0:1", true}, {"2001:DB8::ABCD", true}, {"1:2:3:4:5:6:7:8", true},
      {"1:2:3:4:5:6:7::", true}, {"::2:3:4:5:6:7:8", true}, {"::ffff:192.0.2.1", true},
      {"::192.0.2.1", true}, {"1:2:3:4:5:6:1.2.3.4", true}, {"0000:0:00:000:0:0:0:1", true},
      // Refused.
      {"", false}, {":", false}, {":::", false}, {"1:2", false}, {"1::2::3", false},
      {":1::2", false}, {"1::2:", false}, {"1:2:3:4:5:6:7:8:9", false},
      {"1:2:3:4:5:6:7::8", false},  // "::" must stand for a group
      {"1::2:3:4:5:6:7:8", false}, {"12345::", false}, {"g::1", false}, {"::1 ", false},
      {" ::1", false}, {"::1.2.3", false}, {"::1.2.3.4.5", false}, {"::256.1.1.1", false},
      {"::01.2.3.4", false}, {"1:2:3:4:5:6:7:1.2.3.4", false}, {"::1.2.3.4:5", false},
      {"10.0.0.1", false}, {"[::1]", false}, {"::1%eth0", false},
  };
  for (const LiteralCase& c : cases) {
    Text text = c.text;
    Ipv6Bytes ours{}, libc{};
    bool parsed = ParseIpv6Literal(text, 0, text.size(), ours);
    EXPECT_EQ(parsed, c.valid) << c.text;
    EXPECT_EQ(inet_pton(AF_INET6, c.text, libc.data()) == 1, c.valid) << c.text;
    // The bytes are compared only where a valid literal was parsed, since after a refusal there is
    // no address to compare.
    if (parsed && c.valid) {
      EXPECT_EQ(ours, libc) << c.text;
    }
  }
}

struct HostCase {
  const char* text;
  const char* address;  // null: not an IPv6 literal
  const char* zone;
  uint16_t pos;
};

TEST(NetAddress, LiteralWhereAHostIsGiven) {
  // pos counts from 1: "::1" has three characters and gives 4. In "[fe80::1%2]:21" the closing
  // bracket is the eleventh character, so the literal is left behind at 12.
  const HostCase cases[] = {
      {"::1", "::1", "", 4},
      {"fd00::2", "fd00::2", "", 8},
      {"[fd00::2]:2121", "fd00::2", "", 10},
      {"[fd00::2]", "fd00::2", "", 10},
      {"[fd00::2]:", "fd00::2", "", 10},
      {"fe80::1%eth0", "fe80::1", "eth0", 13},
      {"[fe80::1%2]:21", "fe80::1", "2", 12},
      // Not a literal: left for the IPv4 parse and the names.
      {"10.0.0.1", nullptr, "", 0},
      {"10.0.0.1:21", nullptr, "", 0},
      {"name:21", nullptr, "", 0},
      {"fd00::2:2121x", nullptr, "", 0},
      {"[fd00::2]x", nullptr, "", 0},  // only a port may follow the bracket
      {"[fd00::2", nullptr, "", 0},
      {"[]", nullptr, "", 0},
      {"[10.0.0.1]", nullptr, "", 0},
      {"fe80::1%", nullptr, "", 0},
      {"fe80::1%a b", nullptr, "", 0},
      {"fe80::1%eth0/x", nullptr, "", 0},
      {"fe80::1%abcdefghijklmnop", nullptr, "", 0},  // longer than an interface name
  };
  for (const HostCase& c : cases) {
    Ipv6Bytes addr{};
    // The old content shows that a literal without a zone empties the caller's zone rather than
    // leaving it alone.
    Text zone = "old";
    uint16_t pos = 0;
    bool parsed = ParseIpv6Host(c.text, addr, zone, pos);
    // This has to be an ASSERT: if a text with a null address were accepted, the loop would go on
    // to hand that null to Bytes.
    ASSERT_EQ(parsed, c.address != nullptr) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(addr, Bytes(c.address)) << c.text;
    EXPECT_EQ(zone, c.zone) << c.text;
    EXPECT_EQ(pos, c.pos) << c.text;
  }
}

struct TextCase {
  const char* address;
  const char* text;
};

// What a summary names and what ferrix looks up in ~/.netrc and checks the certificate for.
TEST(NetAddress, HostWithoutPort) {
  // The host comes back as it was written, including a zone, and an empty host before ":21" stays
  // empty.
  const std::pair<const char*, const char*> cases[] = {
      {"ftp.example", "ftp.example"},     {"ftp.example:2121", "ftp.example"},
      {"10.0.0.2:21", "10.0.0.2"},        {"[fd00::2]:2121", "fd00::2"},
      {"[fd00::2]", "fd00::2"},           {"[fe80::1%eth0]:7", "fe80::1%eth0"},
      {"fd00::2", "fd00::2"},             {"::1", "::1"},  // bare: every colon is the address's
      {"[fd00::2", "[fd00::2"},           // no closing bracket: nothing to take off
      {"", ""},                           {":21", ""},
  };
  for (const auto& [text, host] : cases) EXPECT_EQ(HostWithoutPort(text), host) << text;
}

TEST(NetAddress, Rfc5952TextForm) {
  const TextCase cases[] = {
      {"::", "::"},
      {"::1", "::1"},
      {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // one zero group stays
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},     // the first of equal runs
      {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},           // the longest run
      {"fd00:0:0:0:0:0:0:0", "fd00::"},
      {"0:0:0:0:0:0:0:1", "::1"},
      {"1:0:0:0:0:0:0:0", "1::"},
      {"fe80::a0b:c0d", "fe80::a0b:c0d"},
      {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},  // IPv4-mapped keeps its dotted quad
      {"::192.0.2.1", "::c000:201"},
      {"abcd:ef01:2345:6789:abcd:ef01:2345:6789", "abcd:ef01:2345:6789:abcd:ef01:2345:6789"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(Ipv6ToText(Bytes(c.address)), c.text) << c.address;
}

TEST(NetAddress, FamiliesShareTheTexts) {
  NetAddress v4 = Ipv4Host(TextToAddress("10.0.0.1"));
  NetAddress v6 = Ipv6Host(Bytes("fd00::2"));
  EXPECT_EQ(NetAddressToText(v4), "10.0.0.1");
  EXPECT_EQ(NetAddressToPaddedText(v4), AddressToPaddedText(v4.ipv4));
  EXPECT_EQ(NetAddressToHostText(v4), "10.0.0.1");
  EXPECT_EQ(NetAddressToText(v6), "fd00::2");
  // Seven characters are filled up with eight blanks to make 15.
  EXPECT_EQ(NetAddressToPaddedText(v6), "fd00::2        ");
  EXPECT_EQ(NetAddressToHostText(v6), "[fd00::2]");
  EXPECT_EQ(NetAddressToHostPortText(v4, 21), "10.0.0.1:21");
  // The largest port shows that all 16 bits are written as an unsigned number.
  EXPECT_EQ(NetAddressToHostPortText(v6, 65535), "[fd00::2]:65535");
  Ipv6Bytes wide = Bytes("2001:db8:1:2:3:4:5:6");
  // This address has 20 characters, which is past the padding width, and must not be cut to 15.
  EXPECT_EQ(NetAddressToPaddedText(Ipv6Host(wide)), "2001:db8:1:2:3:4:5:6");  // longer: whole
  // A default record is IPv4 with address 0, so it counts as no address just as "::" does in the
  // other family.
  EXPECT_TRUE(IsNoAddress(NetAddress{}));
  EXPECT_TRUE(IsNoAddress(Ipv6Host(Bytes("::"))));
  EXPECT_FALSE(IsNoAddress(v6));
  EXPECT_FALSE(IsNoAddress(v4));
}

}  // namespace
