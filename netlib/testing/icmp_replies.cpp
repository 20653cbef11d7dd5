/*
 * Builds ICMP and ICMPv6 messages as plain byte vectors with their checksums left zero. The
 * quoting functions append an IP header and eight UDP header bytes to the error they are given.
 */
#include "netlib/testing/icmp_replies.h"

#include <cstring>

std::vector<uint8_t> TimeExceeded() { return {11, 0, 0, 0, 0, 0, 0, 0}; }
std::vector<uint8_t> Unreachable(uint8_t code) { return {3, code, 0, 0, 0, 0, 0, 0}; }
std::vector<uint8_t> EchoReply() { return {0, 0, 0, 0, 0, 0, 0, 0}; }

std::vector<uint8_t> Quoting(std::vector<uint8_t> error, IpAddress dest) {
  // Version 4 with five header words, total length 29 (20 + 8 of UDP + 1 of data), TTL 1, protocol
  // 17 for UDP.
  uint8_t header[20] = {0x45, 0, 0, 29, 0, 0, 0, 0, 1, 17};
  // The address is copied as it lies in memory, so it must already be in network order.
  std::memcpy(header + 16, &dest, 4);
  error.insert(error.end(), header, header + sizeof header);
  error.insert(error.end(), {0x80, 0x00, 0x82, 0x9a, 0, 9, 0, 0});  // the UDP header
  return error;
}

std::vector<uint8_t> TimeExceeded6() { return {3, 0, 0, 0, 0, 0, 0, 0}; }
std::vector<uint8_t> Unreachable6(uint8_t code) { return {1, code, 0, 0, 0, 0, 0, 0}; }
std::vector<uint8_t> EchoReply6() { return {129, 0, 0, 0, 0, 0, 0, 0}; }

std::vector<uint8_t> Quoting6(std::vector<uint8_t> error, const Ipv6Bytes& dest) {
  uint8_t header[40] = {0x60, 0, 0, 0, 0, 9, 17, 1};  // payload 9 bytes, UDP, hop limit 1
  header[8] = 0xFD;  // the source: fd00::9
  header[23] = 9;
  std::memcpy(header + 24, dest.data(), 16);
  error.insert(error.end(), header, header + sizeof header);
  error.insert(error.end(), {0x80, 0x00, 0x82, 0x9a, 0, 9, 0, 0});  // the UDP header
  return error;
}
