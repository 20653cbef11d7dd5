/*
 * Tries the text as an IPv6 literal, then as a dotted quad, then as a table name; `pos` ends up
 * behind whatever was taken, which is where the port is looked for.
 */
#include "netlib/testing/host_table.h"

#include "netlib/address.h"
#include "netlib/resolve.h"

NetAddress LookupInHostTable(const std::map<Text, NetAddress>& hosts, const Text& text,
                             uint16_t& port, bool& unknown) {
  NetAddress addr = 0;
  uint16_t pos = 0;
  unknown = false;
  Ipv6Bytes literal;
  Text zone;
  if (ParseIpv6Host(text, literal, zone, pos)) {
    addr = Ipv6Host(literal);
  } else {
    IpAddress quad = 0;
    ParseDottedQuad(text, quad, pos);
    addr = quad;
  }
  // Neither literal form took a character, so the text starts with a name or with the port's
  // colon.
  if (pos == 0) {
    Text name = HostTextName(text, pos);
    if (auto known = hosts.find(name); known != hosts.end())
      addr = known->second;
    else
      unknown = !name.empty();
  }
  TakeHostTextPort(text, pos, port);
  return addr;
}
