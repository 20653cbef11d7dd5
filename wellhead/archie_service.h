#pragma once
// Answers Archie requests from the in-memory index, and logs one line per query.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "wellhead/ardp_server.h"
#include "wellhead/name_index.h"

struct ServiceSettings {
  uint32_t maxHits = 1000;  // the most a query gets, whatever it asks
  MatchLimits match;
};

class ArchieService : public QueryService {
 public:
  ArchieService(const ServiceSettings& settings, std::ostream& log);

  // The index queries run on from now on; not owned.
  void SetIndex(const NameIndex* index) { index_ = index; }

  std::string Answer(const Endpoint& client, std::string_view request) override;

 private:
  ServiceSettings settings_;
  std::ostream& log_;
  const NameIndex* index_ = nullptr;
};

// The text with control characters, quotes and bytes above 126 written as \xNN, in quotes:
// what a log line can show of text from the network.
std::string LogQuote(std::string_view text);
