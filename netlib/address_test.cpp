#include "netlib/address.h"

#include <gtest/gtest.h>

#include "netlib/checksum.h"

namespace {

struct AddressCase {
  const char* text;
  const char* address;  // as AddressToText shows it
};

TEST(Address, TextToAddress) {
  const AddressCase cases[] = {
      {"10.1", "10.1.0.0"},
      {"300.1.1.1", "44.1.1.1"},
      {"3com.example", "3.0.0.0"},
      {"host.example", "0.0.0.0"},
      {"", "0.0.0.0"},
      {"1.2.3.4.5", "1.2.3.4"},
      {"127.0.0.1:23", "127.0.0.1"},
      {"65537.1.2.3", "1.1.2.3"},  // 16-bit wrap, then modulo 256
      {"1..2", "1.0.2.0"},
      {"192.168.001.010", "192.168.1.10"},
  };
  for (const AddressCase& c : cases)
    EXPECT_EQ(AddressToText(TextToAddress(c.text)), c.address) << c.text;
}

TEST(Address, DottedQuadIsNetworkOrder) {
  IpAddress a = TextToAddress("1.2.3.4");
  const auto* bytes = reinterpret_cast<const uint8_t*>(&a);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[3], 4);
}

struct QuadCase {
  const char* text;
  uint16_t pos;  // after the parse
  const char* address;
};

TEST(Address, ParseDottedQuadPositionAndKeptBytes) {
  const QuadCase cases[] = {
      {"10.0.0.1:2100", 9, "10.0.0.1"},
      {"10.1", 5, "10.1.3.4"},  // bytes it does not reach stay
      {"name", 0, "1.2.3.4"},   // not an address: nothing changes
      {"7", 2, "7.2.3.4"},
  };
  for (const QuadCase& c : cases) {
    IpAddress addr = TextToAddress("1.2.3.4");
    uint16_t pos = 99;
    ParseDottedQuad(c.text, addr, pos);
    EXPECT_EQ(pos, c.pos) << c.text;
    EXPECT_EQ(AddressToText(addr), c.address) << c.text;
  }
}

TEST(Address, ParseDecimalStopsAtTheEnd) {
  uint16_t pos = 3;
  EXPECT_EQ(ParseDecimal("x:2100", pos), 2100);
  EXPECT_EQ(pos, 7);
  pos = 40;  // past the end: no digits
  EXPECT_EQ(ParseDecimal("12", pos), 0);
  EXPECT_EQ(pos, 40);
}

TEST(Address, PaddedText) {
  EXPECT_EQ(AddressToPaddedText(TextToAddress("1.2.3.4")), "1.2.3.4        ");
  EXPECT_EQ(AddressToPaddedText(TextToAddress("255.255.255.255")), "255.255.255.255");
}

TEST(Checksum, EchoRequestChecksumVerifies) {
  // An echo request with identifier 0x1234 and sequence 1 as it goes on the wire.
  uint8_t message[12] = {8, 0, 0, 0, 0x12, 0x34, 0, 1, 'a', 'b', 'c', 0};
  uint16_t sum = InternetChecksum(0, message, 12);
  message[2] = uint8_t(sum);
  message[3] = uint8_t(sum >> 8);
  EXPECT_EQ(InternetChecksum(0, message, 12), 0);  // a correct message sums to zero
  // The same bytes as RFC 1071's big-endian sum: ~(0x0800 + 0x1234 + 0x0001 + 0x6162 + 0x6300).
  EXPECT_EQ(message[2], 0x21);
  EXPECT_EQ(message[3], 0x68);
}

struct SumCase {
  uint16_t initial;
  std::vector<uint8_t> data;
  uint16_t length;
  uint16_t sum;
};

TEST(Checksum, Cases) {
  const SumCase cases[] = {
      {0, {}, 0, 0xFFFF},
      {0, {0x01, 0x00}, 2, 0xFFFE},
      {0, {0xFF, 0xFF, 0x01, 0x00}, 4, 0xFFFE},  // the carry goes back in
      {0x0001, {0x00, 0x00}, 2, 0xFFFE},         // initial is part of the sum
      {0, {0x01, 0x00, 0x05}, 3, 0xFFFE},        // an odd last byte is left out
  };
  for (const SumCase& c : cases) EXPECT_EQ(InternetChecksum(c.initial, c.data.data(), c.length), c.sum);
}

}  // namespace
