#pragma once
// The Prospero request text of an Archie query, as clients send it:
//   VERSION 1
//   AUTHENTICATOR UNAUTHENTICATED nobody
//   DIRECTORY ASCII ARCHIE/MATCH(100,0,R)/target
//   LIST ATTRIBUTES COMPONENTS
#include <cstdint>
#include <string>
#include <string_view>

#include "wellhead/name_index.h"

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

ParsedRequest ParseArchieRequest(std::string_view text);
