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

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

namespace {

std::string Header(uint16_t id, uint16_t seq, uint16_t total, uint16_t acked) {
  std::string h(9, '\0');
  h[0] = 9;
  uint16_t words[4] = {id, seq, total, acked};
  for (int k = 0; k < 4; ++k) {
    h[1 + 2 * k] = char(words[k] >> 8);
    h[2 + 2 * k] = char(words[k] & 255);
  }
  return h;
}

uint16_t Word(const unsigned char* d, int k) { return uint16_t(d[1 + 2 * k] << 8 | d[2 + 2 * k]); }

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
    std::string text = "VERSION 1\nAUTHENTICATOR UNAUTHENTICATED nobody\nDIRECTORY ASCII ARCHIE/MATCH(100,0," +
                       line.substr(0, 1) + ")/" + line.substr(2) + "\nLIST ATTRIBUTES COMPONENTS\n";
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
      if (n < 9 || buffer[0] < 9 || buffer[0] >= 20 || buffer[0] > n || Word(buffer, 0) != id) continue;
      uint16_t seq = Word(buffer, 1);
      uint16_t backoff = buffer[0] >= 11 ? Word(buffer, 4) : 0;
      if (seq == 0) continue;
      if (Word(buffer, 2)) total = Word(buffer, 2);
      held.emplace(seq, std::string(reinterpret_cast<char*>(buffer) + buffer[0], n - buffer[0]));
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
