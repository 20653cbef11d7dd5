/*
 * Checks the ARDP header code against bytes written out by hand. A table drives the reading cases,
 * from full headers through datagrams without one to datagrams cut short, and compares field by
 * field. The writing tests look at the bytes produced and at those that must stay untouched, and
 * one reads a written header back.
 */
#include "protocol/ardp_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// One datagram and the header it should decode to; an expected value of {} means that every field
// is 0.
struct ReadCase {
  const char* name;
  std::vector<uint8_t> bytes;
  ArdpHeader expected;
};

TEST(ArdpHeaderTest, ReadsTheWordsTheLengthByteAnnounces) {
  const std::vector<ReadCase> cases = {
      {"request template", {9, 0x12, 0x34, 0, 1, 0, 1, 0, 0, 'V'}, {9, 0x1234, 1, 1, 0, 0, {}}},
      {"with backoff", {11, 0, 7, 0, 2, 0, 3, 0, 1, 0, 30}, {11, 7, 2, 3, 1, 30, {}}},
      // An even length carries one word less; its last byte is padding.
      {"even length", {10, 0, 7, 0, 2, 0, 3, 0, 1, 0xff}, {10, 7, 2, 3, 1, 0, {}}},
      {"longest", {19, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9},
       {19, 1, 2, 3, 4, 5, {6, 7, 8, 9}}},
      {"sequence 65535", {9, 0, 1, 0xff, 0xff, 0, 0, 0, 0}, {9, 1, 65535, 0, 0, 0, {}}},
      {"length 1: no words", {1, 0xff, 0xff}, {1, 0, 0, 0, 0, 0, {}}},
      {"first byte 0: no header", {0, 1, 2, 3, 4}, {}},
      {"first byte 20: no header", {20, 1, 2, 3, 4}, {}},
      {"text: no header", {'L', 'I', 'N', 'K'}, {}},
      {"empty datagram", {}, {}},
      // Bytes a short datagram lacks read as 0.
      {"cut after the id", {9, 0, 7}, {9, 7, 0, 0, 0, 0, {}}},
      {"cut inside a word", {11, 0, 7, 0, 2, 0}, {11, 7, 2, 0, 0, 0, {}}},
      {"only the length byte", {19}, {19, 0, 0, 0, 0, 0, {}}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Poison the bytes after the datagram: they must not be read.
    std::vector<uint8_t> buffer = c.bytes;
    // If a missing byte were read, 0xAB would show up in a field where the case expects 0. The
    // length passed on is still that of the datagram.
    buffer.resize(c.bytes.size() + 32, 0xAB);
    ArdpHeader h = ReadHeader(buffer.data(), uint16_t(c.bytes.size()));
    EXPECT_EQ(h.headerLength, c.expected.headerLength);
    EXPECT_EQ(h.connectionId, c.expected.connectionId);
    EXPECT_EQ(h.packetSeq, c.expected.packetSeq);
    EXPECT_EQ(h.totalPackets, c.expected.totalPackets);
    EXPECT_EQ(h.receivedThrough, c.expected.receivedThrough);
    EXPECT_EQ(h.backoff, c.expected.backoff);
    EXPECT_EQ(h.further, c.expected.further);
  }
}

TEST(ArdpHeaderTest, WritesNineBytesForTheRequestTemplate) {
  ArdpHeader h;
  h.headerLength = kArdpRequestHeaderLength;
  h.connectionId = 0xBEEF;
  h.packetSeq = 2;
  h.totalPackets = 3;
  h.receivedThrough = 0x0102;
  h.backoff = 99;  // beyond the ninth byte: not written
  uint8_t out[20];
  // A fill other than 0 shows a write past the ninth byte: out[9] must still be 0xEE.
  std::fill(std::begin(out), std::end(out), 0xEE);
  ASSERT_EQ(WriteHeader(h, out), 9);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 10),
            (std::vector<uint8_t>{9, 0xBE, 0xEF, 0, 2, 0, 3, 1, 2, 0xEE}));
}

TEST(ArdpHeaderTest, WritesAnEvenLengthOneLongerAndNothingWithoutAHeader) {
  ArdpHeader h;
  h.headerLength = 10;
  h.connectionId = 1;
  h.backoff = 5;
  uint8_t out[20]{};
  ASSERT_EQ(WriteHeader(h, out), 11);
  EXPECT_EQ(out[0], 11);
  // Length 10 is written as 11, which adds the fifth word: backoff 5 sits in bytes 9 and 10, high
  // byte first.
  EXPECT_EQ(out[10], 5);
  EXPECT_EQ(ReadHeader(out, 11).backoff, 5);

  for (uint8_t length : {uint8_t(0), uint8_t(20), uint8_t(255)}) {
    h.headerLength = length;
    // The marker must survive, since a length that means no header writes not even the length
    // byte.
    out[0] = 0x77;
    EXPECT_EQ(WriteHeader(h, out), 0);
    EXPECT_EQ(out[0], 0x77);
  }
}

}  // namespace
