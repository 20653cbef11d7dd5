// A query client for bench/wellhead.py that is not itself the bottleneck: one request at a
// time over UDP to wellhead on loopback, the reply gathered, acknowledged and timed from the
// request's send to its last datagram.
//   wellhead_bench_client PORT < queries
// Each input line is a match type and a target ("= name", "R pattern"). For each, the
// output is a line "MS BYTES" and then the reply text of BYTES bytes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

#include "protocol/ardp_header.h"
#include "protocol/prospero_request.h"

namespace {

std::string Header(uint16_t id, uint16_t seq, uint16_t total, uint16_t acked) {
  return ArdpDatagram(RequestHeader(id, seq, total, acked));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wellhead_bench_client PORT < queries\n");
    return 64;
  }
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(std::atoi(argv[1])));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    std::perror("wellhead_bench_client");
    return 5;
  }
  uint16_t id = uint16_t(getpid());
  std::string line;
  unsigned char buffer[2048];
  while (std::getline(std::cin, line)) {
    if (line.size() < 3) continue;
    ArchieQuery query{100, 0, MatchType::Exact, line.substr(2)};
    if (!ReadMatchType(line[0], query.type)) continue;
    std::string text = ArchieRequestText(query);
    id = uint16_t(id % 0xFFFF + 1);
    std::map<uint16_t, std::string> held;
    uint16_t total = 0, acked = 0;
    auto started = std::chrono::steady_clock::now();
    auto request = [&] {
      std::string d = Header(id, 1, 1, acked) + text;
      send(fd, d.data(), d.size(), 0);
    };
    request();
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 1000) == 0) {
        request();
        continue;
      }
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n < 0) continue;
      ArdpHeader header = ReadHeader(buffer, uint16_t(std::min<ssize_t>(n, kArdpMaxDatagram)));
      if (header.headerLength < kArdpReplyHeaderLength || header.headerLength > n ||
          header.connectionId != id || header.packetSeq == 0)
        continue;
      uint16_t seq = header.packetSeq;
      uint16_t backoff = header.backoff;
      if (header.totalPackets) total = header.totalPackets;
      held.emplace(seq, std::string(reinterpret_cast<char*>(buffer) + header.headerLength,
                                    n - header.headerLength));
      while (held.count(uint16_t(acked + 1))) ++acked;
      if (total && acked == total) break;
      if (backoff) {
        std::string ack = Header(id, 0, 0, acked);
        send(fd, ack.data(), ack.size(), 0);
      }
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::string ack = Header(id, 0, 0, acked);
    send(fd, ack.data(), ack.size(), 0);
    std::string reply;
    for (auto& [seq, part] : held) reply += part;
    std::printf("%.4f %zu\n", ms, reply.size());
    std::fwrite(reply.data(), 1, reply.size(), stdout);
  }
  return 0;
}
