/*
 * Looks settings up in the recorded command line and in the environment. SetCommandLine replaces
 * the list that the parameter and option functions read, so it has to run before them. Names
 * compare without regard to ASCII case, and SettingValue puts an option before an environment
 * variable.
 */
#include "netlib/settings.h"

#include <unistd.h>  // environ

namespace {

std::vector<std::string>& Params() {
  static std::vector<std::string> params;
  return params;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

void SetCommandLine(int argc, char** argv) {
  std::vector<std::string> params;
  for (int i = 1; i < argc; ++i) params.emplace_back(argv[i]);
  SetCommandLine(params);
}

void SetCommandLine(const std::vector<std::string>& params) { Params() = params; }

int ParamCount() { return int(Params().size()); }

const std::vector<std::string>& CommandLine() { return Params(); }

// Words starting with "-" are skipped and an empty word counts: for "-v a b", 2 gives b. Past the
// last one the result is empty.
Text PositionalParam(int n) {
  Text result;
  int counted = 0;
  for (const std::string& p : Params()) {
    if (!p.empty() && p[0] == '-') continue;
    if (++counted == n) result = CutText(p);
  }
  return result;
}

Text OptionValue(const Text& key) {
  for (const std::string& p : Params()) {
    if (p.empty() || p[0] != '-') continue;
    std::string_view rest = std::string_view(p).substr(1);
    std::size_t eq = rest.find('=');
    std::string_view name = rest.substr(0, eq);
    // The first match wins; "-port=21" gives 21, and "-port" alone an empty value.
    if (SameIgnoringCase(name, key))
      return eq == std::string_view::npos ? Text() : CutText(rest.substr(eq + 1));
  }
  return NotFound;
}

Text EnvValue(const Text& name) {
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::size_t eq = entry.find('=');
    if (eq != std::string_view::npos && SameIgnoringCase(entry.substr(0, eq), name))
      return CutText(entry.substr(eq + 1));
  }
  return Text();
}

Text SettingValue(const Text& key) {
  Text v = OptionValue(key);
  if (v != NotFound) return v;
  v = EnvValue(key);
  // A variable set to nothing counts as not set.
  return v.empty() ? NotFound : v;
}
