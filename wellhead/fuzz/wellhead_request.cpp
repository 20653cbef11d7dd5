// Requests from the network: the input is cut at each "\xff\xfe" into datagrams that reach the
// ARDP server from one client (the first byte of each picks one of four source ports), and
// every whole request goes through the Prospero request parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/check.h"
#include "wellhead/archie_reply.h"
#include "wellhead/ardp_server.h"
#include "protocol/prospero_request.h"

namespace {

class ParsingService : public QueryService {
 public:
  std::string Answer(const Endpoint&, std::string_view request) override {
    ParsedRequest parsed = ParseArchieRequest(request);
    if (!parsed.ok) return ErrorReplyText(parsed.error);
    return "LINK L FILE " + QuoteWord(parsed.query.target) + "\n";
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  ParseArchieRequest(input);

  ServerLimits limits;
  limits.lingerMs = 50;
  ParsingService service;
  ArdpServer server(limits, service);
  std::vector<OutgoingDatagram> out;
  int64_t now = 0;
  std::size_t pos = 0;
  while (pos <= input.size()) {
    std::size_t end = input.find("\xff\xfe", pos);
    if (end == std::string_view::npos) end = input.size();
    std::string_view datagram = input.substr(pos, end - pos);
    uint16_t port = datagram.empty() ? 1 : uint16_t(1 + (uint8_t(datagram[0]) & 3));
    server.Receive({0x7f000001, port}, reinterpret_cast<const uint8_t*>(datagram.data()),
                   datagram.size(), now, out);
    while (server.HasQueued()) server.AnswerNext(now, out);
    for (const OutgoingDatagram& d : out) {
      FuzzCheck(d.bytes.size() <= kArdpMaxDatagram);
    }
    out.clear();
    now += 20;
    server.Expire(now);
    pos = end + 2;
  }
  return 0;
}
