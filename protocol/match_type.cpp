/*
 * Maps between match types and their request characters; the enumerators' values are those
 * characters, so writing one is a cast.
 */
#include "protocol/match_type.h"

bool ReadMatchType(char code, MatchType& type) {
  switch (code) {
    case '=': type = MatchType::Exact; return true;
    case 'R': type = MatchType::Regex; return true;
    case 'S': type = MatchType::Substring; return true;
    case 'C': type = MatchType::SubstringNoCase; return true;
    default: return false;
  }
}

char MatchTypeCode(MatchType type) { return static_cast<char>(type); }
