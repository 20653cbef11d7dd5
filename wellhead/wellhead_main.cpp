// wellhead: an Archie index server. `index` builds the index, `serve` answers queries over
// UDP, `stats` reports what the index holds.
#include <arpa/inet.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "netsuite_version.h"
#include "wellhead/indexer.h"
#include "wellhead/serve_loop.h"

namespace {

constexpr int kExitUsage = 64;

const char* kUsage =
    "usage: wellhead index DB --host NAME PATH... [--host NAME PATH...]...\n"
    "       wellhead serve DB [--listen ADDR:PORT] [--max-hits N] [--amplification N]\n"
    "                         [--window N] [--client-connections N] [--client-queued N]\n"
    "                         [--queue N] [--backoff SECONDS] [--work-ms N]\n"
    "                         [--connections N] [--destination-rate BYTES]\n"
    "                         [--total-rate BYTES]\n"
    "       wellhead stats DB\n"
    "       wellhead --help | --version\n";

const char* kHelp =
    "wellhead: an Archie index server\n"
    "\n"
    "  index DB --host NAME PATH...   index each PATH under the host NAME: a directory is\n"
    "                                 walked, a file is read as an ls-lR listing (plain or\n"
    "                                 gzip). Re-indexing a host's PATH replaces its entries.\n"
    "  serve DB                       answer Archie queries (ARDP over UDP)\n"
    "    --listen ADDR:PORT           where to listen (default 127.0.0.1:1525)\n"
    "    --max-hits N                 the most matches one query gets (default 1000)\n"
    "    --amplification N            reply bytes per request byte before the client\n"
    "                                 acknowledges (default 3)\n"
    "    --window N                   reply datagrams sent ahead of the acknowledgement\n"
    "                                 (default 32)\n"
    "    --client-connections N       connections one address may hold (default 16)\n"
    "    --client-queued N            queries of one address waiting (default 4)\n"
    "    --queue N                    queries waiting before clients are told to back off\n"
    "                                 (default 64)\n"
    "    --backoff SECONDS            the retransmission interval asked of them (default 2)\n"
    "    --work-ms N                  the longest one query may scan (default 1000)\n"
    "    --connections N              connections held at once (default 4096)\n"
    "    --destination-rate BYTES     bytes per second sent to one destination, an IPv4\n"
    "                                 /24 or an IPv6 /56 (default 65536)\n"
    "    --total-rate BYTES           bytes per second sent to all (default 8388608)\n"
    "  stats DB                       list the indexed sources\n"
    "\n"
    "SIGHUP makes a running server read the index again.\n"
    "Exit status: 0 ok, 5 the index or the address cannot be opened, 64 usage error.\n";

int Usage(const std::string& problem) {
  std::cerr << "wellhead: " << problem << "\n" << kUsage;
  return kExitUsage;
}

bool ReadCount(const std::string& text, uint64_t lo, uint64_t hi, uint64_t& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  value = std::stoull(text);
  return value >= lo && value <= hi;
}

bool ReadEndpoint(const std::string& text, Endpoint& endpoint) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  in_addr address;
  uint64_t port;
  if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &address) != 1 ||
      !ReadCount(text.substr(colon + 1), 0, 65535, port))
    return false;
  endpoint.address = ntohl(address.s_addr);
  endpoint.port = uint16_t(port);
  return true;
}

int IndexCommand(const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage("index needs the index file and sources");
  std::vector<IndexSource> sources;
  std::string host;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--host") {
      if (++i == args.size()) return Usage("--host needs a name");
      host = args[i];
      if (!IsValidHostName(host)) return Usage("not a host name: " + host);
    } else if (args[i].rfind("--", 0) == 0) {
      return Usage("unknown option " + args[i]);
    } else if (host.empty()) {
      return Usage(args[i] + ": give its host first with --host NAME");
    } else {
      sources.push_back({host, args[i]});
    }
  }
  if (sources.empty()) return Usage("index needs at least one source");
  return RunIndex(args[1], sources, std::cout, std::cerr);
}

int ServeCommand(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[1].rfind("--", 0) == 0) return Usage("serve needs the index file");
  ServeOptions options;
  options.database = args[1];
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (i + 1 == args.size()) return Usage(option + " needs a value");
    const std::string& value = args[++i];
    uint64_t n = 0;
    auto count = [&](uint64_t lo, uint64_t hi) { return ReadCount(value, lo, hi, n); };
    if (option == "--listen") {
      if (!ReadEndpoint(value, options.listen)) return Usage("not ADDR:PORT: " + value);
    } else if (option == "--max-hits" && count(1, 100000)) {
      options.service.maxHits = uint32_t(n);
    } else if (option == "--amplification" && count(1, 100)) {
      options.limits.amplification = uint32_t(n);
    } else if (option == "--window" && count(1, 1024)) {
      options.limits.window = uint16_t(n);
    } else if (option == "--client-connections" && count(1, 100000)) {
      options.limits.clientConnections = n;
    } else if (option == "--client-queued" && count(1, 100000)) {
      options.limits.clientQueued = n;
    } else if (option == "--queue" && count(1, 100000)) {
      options.limits.queueLimit = n;
    } else if (option == "--backoff" && count(1, 3600)) {
      options.limits.backoffSeconds = uint16_t(n);
    } else if (option == "--connections" && count(1, 1000000)) {
      options.limits.maxConnections = n;
    } else if (option == "--destination-rate" && count(1500, 999999999)) {
      options.limits.destinationRate = n;
    } else if (option == "--total-rate" && count(1500, 999999999)) {
      options.limits.totalRate = n;
    } else if (option == "--work-ms" && count(1, 600000)) {
      options.service.match.work = std::chrono::milliseconds(n);
    } else {
      return Usage("bad option or value: " + option + " " + value);
    }
  }
  return RunServer(options, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("no command");
  if (args[0] == "--help") {
    std::cout << kHelp << "\n" << kUsage;
    return 0;
  }
  if (args[0] == "--version") {
    std::cout << "wellhead " << NETSUITE_VERSION << std::endl;
    return 0;
  }
  if (args[0] == "index") return IndexCommand(args);
  if (args[0] == "serve") return ServeCommand(args);
  if (args[0] == "stats") {
    if (args.size() != 2) return Usage("stats needs the index file alone");
    return RunStats(args[1], std::cout, std::cerr);
  }
  return Usage("unknown command " + args[0]);
}
