#pragma once
// The fuzz targets' oracle: a broken expectation ends the run like a crash, so that
// libFuzzer keeps the input that broke it.
#include <cstdlib>

inline void FuzzCheck(bool ok) {
  if (!ok) std::abort();
}
