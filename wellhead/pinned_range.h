#pragma once
// Range narrowing: a pattern pinned to the name's start can only match names in one stretch
// of the sorted list, found by two binary searches instead of a scan of every name.
#include <string>

#include "wellhead/pattern_requirement.h"

// The names a match pinned to the name's start can be: [low, high) in byte order, high empty
// for no bound. False when the requirement pins nothing.
bool PinnedRange(const NameRequirement& requirement, std::string& low, std::string& high);
