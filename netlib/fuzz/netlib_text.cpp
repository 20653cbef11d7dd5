// The text, number, address and settings helpers on arbitrary texts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "netlib/address.h"
#include "netlib/settings.h"
#include "netlib/text.h"
#include "tests/fuzz/check.h"

namespace {

bool HasSpace(const Text& s) { return s.find(' ') != Text::npos; }

// The two ways of splitting must agree: SplitFirstWord returns what FirstWord gives and leaves in
// its argument what AfterFirstWord gives.
void Words(const Text& s) {
  Text first = FirstWord(s), rest = AfterFirstWord(s);
  FuzzCheck(!HasSpace(first) && first.size() <= s.size() && rest.size() <= s.size());
  FuzzCheck(rest.empty() || rest[0] != ' ');
  Text split = s;
  FuzzCheck(SplitFirstWord(split) == first && split == rest);
  FuzzCheck(LowerCase(s).size() == s.size() && UpperCase(s).size() == s.size());
  FuzzCheck(LowerCase(UpperCase(s)) == LowerCase(s));
  FuzzCheck(RemoveBlanks(s).find_first_of(" \t") == Text::npos);
}

void Numbers(const Text& s) {
  int32_t n = TextToInt(s);
  // Arbitrary text still yields some number, so the round trip is checked from that number, not
  // from the text.
  FuzzCheck(TextToInt(IntToText(n)) == n);
  Text rest = s;
  TakeLeadingInt(rest);
  FuzzCheck(rest.size() <= s.size());
  FuzzCheck(HexWord(uint16_t(n)).size() == 4);
}

void Addresses(const Text& s) {
  IpAddress addr = 0;
  uint16_t pos = 0;
  // The parse result is not looked at: whatever address is left in addr, 0 if none was stored,
  // must survive the round trip below.
  ParseDottedQuad(s, addr, pos);
  // The position may be one past the end, so a text of 15 characters allows up to 16.
  FuzzCheck(pos <= s.size() + 1);
  Text dotted = AddressToText(addr);
  FuzzCheck(TextToAddress(dotted) == addr && dotted.size() <= 15);
  FuzzCheck(AddressToPaddedText(addr).size() == 15);
}

// Parameters are the pieces between NUL bytes; the last piece is the key looked up.
void Settings(const std::string& data) {
  std::vector<std::string> params;
  std::size_t start = 0;
  // With bytes "a", NUL, "b", NUL, "c" the parameters are "a" and "b" and the key is "c"; without
  // a NUL there are no parameters and the whole input is the key.
  for (std::size_t nul; (nul = data.find('\0', start)) != std::string::npos; start = nul + 1)
    params.push_back(data.substr(start, nul - start));
  Text key = CutText(std::string_view(data).substr(start));
  SetCommandLine(params);
  Text option = OptionValue(key), setting = SettingValue(key);
  FuzzCheck(option.size() <= kMaxTextLength && setting.size() <= kMaxTextLength);
  // An option found on the command line must also be what SettingValue returns.
  FuzzCheck(option == NotFound || setting == option);
  // Runs from 0 to one beyond ParamCount(), so positions with no parameter are asked for too.
  for (int n = 0; n <= ParamCount() + 1; ++n) FuzzCheck(PositionalParam(n).size() <= kMaxTextLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Text s = CutText(bytes);
  Words(s);
  Numbers(s);
  Addresses(s);
  // Takes the uncut bytes, since it cuts the key itself and needs the NULs as separators.
  Settings(bytes);
  return 0;
}
