// wellhead: an Archie index server. `index` builds the index, `serve` answers queries over
// UDP, `stats` reports what the index holds.
#include <arpa/inet.h>

#include <array>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "netsuite_version.h"
#include "wellhead/harvester.h"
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
    "                         [--total-rate BYTES] [--threads N]\n"
    "       wellhead harvest DB [--sites FILE] [--delay SECONDS] [--max-depth N]\n"
    "                           [--max-entries N] [--max-time SECONDS] [--timeout SECONDS]\n"
    "                           [--cacert FILE] [URL...]\n"
    "       wellhead stats DB\n"
    "       wellhead sites DB\n"
    "       wellhead drop DB SOURCE\n"
    "       wellhead --help | --version\n";

const char* kHelp =
    "wellhead: an Archie index server\n"
    "\n"
    "  index DB --host NAME PATH...   index each PATH under the host NAME: a directory is\n"
    "                                 walked, a file is read as an ls-lR listing (plain or\n"
    "                                 gzip). Re-indexing a host's PATH replaces its entries.\n"
    "  serve DB                       answer Archie queries (ARDP over UDP)\n"
    "    --listen ADDR:PORT           where to listen (default 127.0.0.1:1525); an IPv6\n"
    "                                 address in brackets, [::1]:1525; [::]:1525 serves\n"
    "                                 IPv4 and IPv6 clients both\n"
    "    --max-hits N                 the most matches one query gets (default 1000)\n"
    "    --amplification N            reply bytes per request byte before the client\n"
    "                                 acknowledges (default 3)\n"
    "    --window N                   reply datagrams sent ahead of the acknowledgement\n"
    "                                 (default 32)\n"
    "    --client-connections N       connections one address (an IPv6 /64) may hold\n"
    "                                 (default 16)\n"
    "    --client-queued N            queries of one address (an IPv6 /64) waiting\n"
    "                                 (default 4)\n"
    "    --queue N                    queries waiting before clients are told to back off\n"
    "                                 (default 64)\n"
    "    --backoff SECONDS            the retransmission interval asked of them (default 2)\n"
    "    --work-ms N                  ms one query may scan, on all its threads (default 1000)\n"
    "    --threads N                  threads that answer (default: one per core); the\n"
    "                                 connections, queue and total rate are shared out\n"
    "    --connections N              connections held at once (default 4096)\n"
    "    --destination-rate BYTES     bytes per second sent to one destination, an IPv4\n"
    "                                 /24 or an IPv6 /56 (default 65536)\n"
    "    --total-rate BYTES           bytes per second sent to all (default 8388608)\n"
    "  harvest DB URL...              read each FTP site, ftp://[user[:password]@]host[:port]/path\n"
    "                                 (ftps:// for TLS), from its ls-lR.gz or ls-lR where it\n"
    "                                 publishes one, else by walking it with MLSD or LIST;\n"
    "                                 a site that fails keeps its entries\n"
    "    --sites FILE                 the sites of FILE too, one a line (# comments)\n"
    "    --delay SECONDS              pause between commands (default 0.1)\n"
    "    --max-depth N                directory levels walked below the path (default 32)\n"
    "    --max-entries N              entries kept of one site (default 5000000)\n"
    "    --max-time SECONDS           the longest one site may take (default 7200)\n"
    "    --timeout SECONDS            the longest wait for a connection, a reply or more\n"
    "                                 data (default 60)\n"
    "    --cacert FILE                certificates that vouch for ftps:// servers\n"
    "  stats DB                       list the indexed sources\n"
    "  sites DB                       each source: entries, last harvest, result, duration\n"
    "  drop DB SOURCE                 remove a source (its name as `sites` shows it)\n"
    "\n"
    "SIGHUP makes a running server read the index again.\n"
    "Exit status: 0 ok, 3 a site could not be harvested (its entries are kept), 5 the index\n"
    "or the address cannot be opened, 64 usage error.\n";

// Returns the exit status so that a caller can report a problem and leave in one statement.
int Usage(const std::string& problem) {
  std::cerr << "wellhead: " << problem << "\n" << kUsage;
  return kExitUsage;
}

// Accepts plain decimal digits only, with no sign or space. The nine-character limit keeps stoull
// from overflowing or throwing, and leading zeros count towards it. The bounds lo and hi are
// inclusive.
bool ReadCount(const std::string& text, uint64_t lo, uint64_t hi, uint64_t& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  // Written before the range check, so value may have changed even when the result is false.
  value = std::stoull(text);
  return value >= lo && value <= hi;
}

// ADDR:PORT, [IPV6]:PORT.
bool ReadEndpoint(const std::string& text, Endpoint& endpoint) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  uint64_t port;
  if (!ReadCount(text.substr(colon + 1), 0, 65535, port)) return false;
  std::string host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    std::array<uint8_t, 16> address;
    if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), address.data()) != 1)
      return false;
    endpoint = Ipv6Endpoint(address, uint16_t(port));
    // A mapped address is an IPv4 one and is given as such.
    return endpoint.v6;
  }
  in_addr address;
  if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
  endpoint = {ntohl(address.s_addr), uint16_t(port)};
  return true;
}

int IndexCommand(const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage("index needs the index file and sources");
  std::vector<IndexSource> sources;
  std::string host;
  // A host stays in force for every path after it until the next --host. Thus "--host a p q --host
  // b r" gives the sources (a, p), (a, q) and (b, r).
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--host") {
      if (++i == args.size()) return Usage("--host needs a name");
      host = args[i];
      // Checked while reading the arguments, so a bad name ends the command before any indexing
      // starts.
      if (!IsValidHostName(host)) return Usage("not a host name: " + host);
    } else if (args[i].rfind("--", 0) == 0) {
      return Usage("unknown option " + args[i]);
    } else if (host.empty()) {
      return Usage(args[i] + ": give its host first with --host NAME");
    } else {
      sources.push_back({host, args[i]});
    }
  }
  // Reached when the arguments stop after the index file or after a --host NAME with no path.
  if (sources.empty()) return Usage("index needs at least one source");
  return RunIndex(args[1], sources, std::cout, std::cerr);
}

// Seconds with up to three decimals, in milliseconds.
bool ReadMilliseconds(const std::string& text, uint64_t lo, uint64_t hi, int64_t& ms) {
  std::size_t dot = text.find('.');
  std::string whole = text.substr(0, dot), fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  uint64_t w = 0, f = 0;
  if (!ReadCount(whole.empty() ? "0" : whole, 0, 999999, w)) return false;
  if (dot != std::string::npos && (fraction.empty() || fraction.size() > 3 || !ReadCount(fraction, 0, 999, f)))
    return false;
  while (!fraction.empty() && fraction.size() < 3) {
    fraction += '0';
    f *= 10;
  }
  uint64_t total = w * 1000 + f;
  if (total < lo || total > hi) return false;
  ms = int64_t(total);
  return true;
}

int HarvestCommand(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[1].rfind("--", 0) == 0) return Usage("harvest needs the index file");
  HarvestLimits limits;
  std::vector<std::string> addresses;
  std::string sitesFile;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option.rfind("--", 0) != 0) {
      addresses.push_back(option);
      continue;
    }
    if (i + 1 == args.size()) return Usage(option + " needs a value");
    const std::string& value = args[++i];
    uint64_t n = 0;
    if (option == "--sites") {
      sitesFile = value;
      std::string error;
      if (!ReadSitesFile(value, addresses, error)) return Usage(error);
    } else if (option == "--delay" && ReadMilliseconds(value, 0, 3600000, limits.delayMs)) {
    } else if (option == "--max-depth" && ReadCount(value, 0, 1000, n)) {
      limits.maxDepth = int(n);
    } else if (option == "--max-entries" && ReadCount(value, 1, 999999999, n)) {
      limits.maxEntries = n;
    } else if (option == "--max-time" && ReadMilliseconds(value, 1, 864000000, limits.maxTimeMs)) {
    } else if (option == "--timeout" && ReadMilliseconds(value, 1000, 3600000, limits.stepTimeoutMs)) {
    } else if (option == "--cacert") {
      limits.caFile = value;
    } else {
      return Usage("bad option or value: " + option + " " + value);
    }
  }
  std::vector<SiteUrl> sites;
  for (const std::string& address : addresses) {
    SiteUrl site;
    std::string error;
    if (!ParseSiteUrl(address, site, error)) return Usage(error);
    sites.push_back(site);
  }
  if (sites.empty()) {
    // A sites file with every line commented out (as installed) is nothing to do.
    if (!sitesFile.empty()) {
      std::cerr << "wellhead: " << sitesFile << " names no sites" << std::endl;
      return 0;
    }
    return Usage("harvest needs at least one site");
  }
  return RunHarvest(args[1], sites, limits, std::cout, std::cerr);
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
    } else if (option == "--threads" && count(1, 256)) {
      options.threads = unsigned(n);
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
    std::cout << "wellhead (netsuite) " << NETSUITE_VERSION << std::endl;
    return 0;
  }
  if (args[0] == "index") return IndexCommand(args);
  if (args[0] == "serve") return ServeCommand(args);
  if (args[0] == "harvest") return HarvestCommand(args);
  if (args[0] == "sites") {
    if (args.size() != 2) return Usage("sites needs the index file alone");
    return RunSites(args[1], std::cout, std::cerr);
  }
  if (args[0] == "drop") {
    if (args.size() != 3) return Usage("drop needs the index file and a source");
    return RunDrop(args[1], args[2], std::cout, std::cerr);
  }
  if (args[0] == "stats") {
    if (args.size() != 2) return Usage("stats needs the index file alone");
    return RunStats(args[1], std::cout, std::cerr);
  }
  return Usage("unknown command " + args[0]);
}
