#pragma once
// The match types of an Archie query: the one character of ARCHIE/MATCH(max,offset,type).
enum class MatchType : char {
  Exact = '=',
  Regex = 'R',
  Substring = 'S',
  SubstringNoCase = 'C',
};

// The type `code` names; false, and `type` unchanged, for a character that names none.
bool ReadMatchType(char code, MatchType& type);

// The character that names `type` in a request.
char MatchTypeCode(MatchType type);
