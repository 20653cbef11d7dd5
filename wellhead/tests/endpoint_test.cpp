#include "wellhead/endpoint.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "wellhead/send_limiter.h"

namespace {

Endpoint V6(const char* text, uint16_t port = 1525) {
  std::array<uint8_t, 16> a;
  EXPECT_EQ(inet_pton(AF_INET6, text, a.data()), 1) << text;
  return Ipv6Endpoint(a, port);
}

TEST(EndpointTest, TextOfEachFamily) {
  struct Case {
    Endpoint e;
    const char* text;
  } cases[] = {
      {{0x7f000001, 1525}, "127.0.0.1:1525"},
      {V6("::1", 4000), "[::1]:4000"},
      {V6("2001:DB8:0:0:0:0:0:1", 0), "[2001:db8::1]:0"},
      {V6("2001:db8:0:1:1:1:1:1", 7), "[2001:db8:0:1:1:1:1:1]:7"},  // one zero field stays
      {V6("::", 1525), "[::]:1525"},
  };
  for (const Case& c : cases) EXPECT_EQ(EndpointText(c.e), c.text);
}

// What a socket serving both families reports for an IPv4 client is that IPv4 client: its
// log line, its limits and the address its reply goes to are the IPv4 ones.
TEST(EndpointTest, MappedAddressIsTheIpv4Peer) {
  Endpoint mapped = V6("::ffff:192.0.2.7", 99);
  EXPECT_FALSE(mapped.v6);
  EXPECT_EQ(mapped, (Endpoint{0xc0000207, 99}));
  EXPECT_EQ(EndpointText(mapped), "192.0.2.7:99");
  // Only the mapped prefix: the deprecated compatible form ::a.b.c.d is an IPv6 address.
  EXPECT_TRUE(V6("::192.0.2.7").v6);
  EXPECT_TRUE(V6("::fffe:192.0.2.7").v6);
}

TEST(EndpointTest, BlocksCountAnIpv6HostByItsSlash64AndItsNetworkBySlash56) {
  Endpoint a = V6("fd00:1:2:3::1"), b = V6("fd00:1:2:3:ffff:ffff:ffff:ffff", 9),
           sameSlash56 = V6("fd00:1:2:ff::1"), otherSlash56 = V6("fd00:1:2:100::1");
  EXPECT_EQ(ClientBlock(a), ClientBlock(b));
  EXPECT_NE(ClientBlock(a), ClientBlock(sameSlash56));
  EXPECT_EQ(DestinationBlock(a), DestinationBlock(sameSlash56));
  EXPECT_NE(DestinationBlock(a), DestinationBlock(otherSlash56));
  // Every link's hosts share fe80::/64: a link-local client is its interface identifier.
  EXPECT_NE(ClientBlock(V6("fe80::1")), ClientBlock(V6("fe80::2")));
  EXPECT_NE(DestinationBlock(V6("fe80::1")), DestinationBlock(V6("fe80::2")));
  EXPECT_EQ(ClientBlock(V6("fe80::1")), ClientBlock(V6("fe80::1", 7)));
  // IPv4: a client is its address, a destination its /24.
  EXPECT_NE(ClientBlock({0x0a000001, 1}), ClientBlock({0x0a000002, 1}));
  EXPECT_EQ(DestinationBlock({0x0a000001, 1}), DestinationBlock({0x0a0000fe, 1}));
  // The same bits in the other family are another block.
  Endpoint low = V6("::a00:1");
  EXPECT_NE(ClientBlock(low), ClientBlock({0, 1}));
  EXPECT_NE(DestinationBlock(V6("0:0:0:a00::")), DestinationBlock({0x00000a00, 1}));
}

TEST(EndpointTest, ByteRateIsSharedWithinAnIpv6Slash56) {
  SendLimiter limiter(10000, 1000000);
  const int64_t now = 5000;
  EXPECT_TRUE(limiter.Take(DestinationBlock(V6("2001:db8:0:1::1")), 6000, now));
  // Another /64 of the same /56 draws on the same second's worth.
  EXPECT_FALSE(limiter.Take(DestinationBlock(V6("2001:db8:0:2::1")), 6000, now));
  EXPECT_TRUE(limiter.Take(DestinationBlock(V6("2001:db8:0:100::1")), 6000, now));
}

}  // namespace
