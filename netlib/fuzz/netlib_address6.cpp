// IPv6 literals where a host is given: the literal parse agrees with the C library's
// inet_pton on every text; an address's RFC 5952 text parses back to it and is its own
// text again; a host text (brackets, port, zone) that parses reads nothing past itself.
#include <arpa/inet.h>

#include <cstdint>
#include <string>

#include "netlib/net_address.h"
#include "tests/fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxTextLength) return 0;
  Text text(reinterpret_cast<const char*>(data), size);

  Ipv6Bytes ours{}, libc{};
  bool parsed = ParseIpv6Literal(text, 0, text.size(), ours);
  // inet_pton reads a C string: a text with a zero byte in it is none of its literals.
  bool libcParsed = text.find('\0') == Text::npos &&
                    inet_pton(AF_INET6, text.c_str(), libc.data()) == 1;
  FuzzCheck(parsed == libcParsed);
  if (parsed) FuzzCheck(ours == libc);

  // The bytes themselves as an address: the text form's round trip.
  if (size >= 16) {
    Ipv6Bytes any;
    std::copy(data, data + 16, any.begin());
    Text form = Ipv6ToText(any);
    Ipv6Bytes back{};
    FuzzCheck(form.size() <= 45);
    FuzzCheck(ParseIpv6Literal(form, 0, form.size(), back) && back == any);
    FuzzCheck(Ipv6ToText(back) == form);
    for (char c : form) FuzzCheck(!(c >= 'A' && c <= 'Z'));
    Text host = NetAddressToHostText(Ipv6Host(any)) + ":21";
    Text zone;
    uint16_t pos = 0;
    FuzzCheck(ParseIpv6Host(host, back, zone, pos) && back == any && zone.empty());
    FuzzCheck(host[pos - 1] == ':');
  }

  Text zone;
  uint16_t pos = 0;
  Ipv6Bytes hostAddress{};
  if (ParseIpv6Host(text, hostAddress, zone, pos)) {
    FuzzCheck(pos >= 2 && pos <= text.size() + 1);
    FuzzCheck(pos == text.size() + 1 || text[pos - 1] == ':');
    FuzzCheck(zone.size() <= 15);
    if (text[0] == '[') FuzzCheck(text[pos - 2] == ']');
  }
  return 0;
}
