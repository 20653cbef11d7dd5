#pragma once
// The Prospero request text of an Archie query, as clients send it and servers read it:
//   VERSION 1
//   AUTHENTICATOR UNAUTHENTICATED nobody
//   DIRECTORY ASCII ARCHIE/MATCH(100,0,R)/target
//   LIST ATTRIBUTES COMPONENTS
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/match_type.h"

struct ArchieQuery {
  uint32_t maxHits = 0;  // as asked; 0 asks for as many as the server gives
  uint32_t offset = 0;   // matches to pass over first
  MatchType type = MatchType::Exact;
  std::string target;
};

struct ParsedRequest {
  bool ok = false;
  ArchieQuery query;
  std::string error;  // why the request was refused, for the ERROR reply line
};

// Targets longer than this are refused (a regular expression's cost grows with it).
constexpr std::size_t kMaxTargetBytes = 1024;

// Reads a request as a server gets it: the commands in any letter case, blank lines and a
// CR before each line feed allowed.
ParsedRequest ParseArchieRequest(std::string_view text);

// The four lines of the request for `query`, each ending in a line feed.
std::array<std::string, 4> ArchieRequestLines(const ArchieQuery& query);

// The four lines as one text.
std::string ArchieRequestText(const ArchieQuery& query);
