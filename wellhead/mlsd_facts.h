#pragma once
// Reading MLSD lines (RFC 3659, 7.2): "fact=value;fact=value; name". The facts the index
// keeps are the type, size, modification time and Unix mode; "unique" lets a walk notice a
// directory it has seen already (a server that follows links).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct MlsdEntry {
  enum class Type { File, Directory, Link, Other, ThisDirectory, ParentDirectory };
  std::string_view name;
  Type type = Type::Other;
  int64_t size = 0;
  uint32_t mode = 0;       // st_mode: the type's bits and the permission bits
  int64_t modified = 0;    // seconds since 1970, UTC; 0 when the line gives none
  std::string_view unique; // empty when the line gives none
};

// One line, its line end removed or not. Nothing for a line without the "; " that ends the
// facts, or with an empty name. Fact names are read in any case; facts not known are left.
std::optional<MlsdEntry> ParseMlsdLine(std::string_view line);

// "YYYYMMDDHHMMSS" with optional ".sss" (RFC 3659's time-val, always UTC).
std::optional<int64_t> ParseMlsdTime(std::string_view text);
