/*
 * Fills the global NetConfig from the settings. LoadNetConfig reads the keys in a fixed order, in
 * which a later key overrides an earlier one for the same field, and a key that is absent leaves
 * its field alone. Values from an earlier load therefore last until ResetNetConfig.
 */
#include "netlib/netconfig.h"

#include "netlib/program_settings.h"
#include "netlib/settings.h"

NetConfigRecord NetConfig;
const char kInet6Key[] = "inet6";

// "inet6" is not among these, so a program has to list it among its own settings or UnknownOption
// refuses it.
const std::array<const char*, 15> kNetworkSettingKeys = {
    "ip",   "myip",      "netmask", "gateway", "mygateway", "dns", "dns-host", "dns2",
    "time", "time-host", "time2",   "mtu",     "mss",       "rwin", "domain"};

namespace {

bool Setting(const char* key, Text& value) {
  value = SettingValue(key);
  return value != NotFound;
}

// entry counts from 1 and must be 1 to 4, as it is not checked. Entry 1 is mirrored in the single
// field nameServer.
void SetNameServer(std::size_t entry, IpAddress addr) {
  NetConfig.nameServers[entry - 1] = addr;
  if (entry == 1) NetConfig.nameServer = addr;
}

void SetTimeServer(std::size_t entry, IpAddress addr) {
  NetConfig.timeServers[entry - 1] = addr;
  if (entry == 1) NetConfig.timeServer = addr;
}

}  // namespace

// The local address is not stored: its text is returned in small letters, empty when neither key
// is set.
Text LoadNetConfig() {
  Text v, result;
  if (Setting("ip", v)) result = LowerCase(v);
  if (Setting("myip", v)) result = LowerCase(v);
  if (Setting("netmask", v)) NetConfig.netmask = TextToAddress(v);
  if (Setting("gateway", v)) NetConfig.gateway = TextToAddress(v);
  if (Setting("mygateway", v)) NetConfig.gateway = TextToAddress(v);
  if (Setting("dns", v)) SetNameServer(1, TextToAddress(v));
  if (Setting("dns-host", v)) SetNameServer(1, TextToAddress(v));
  if (Setting("dns2", v)) SetNameServer(2, TextToAddress(v));
  if (Setting("time", v)) SetTimeServer(1, TextToAddress(v));
  if (Setting("time-host", v)) SetTimeServer(1, TextToAddress(v));
  if (Setting("time2", v)) SetTimeServer(2, TextToAddress(v));
  if (Setting("mtu", v)) NetConfig.mtu = uint16_t(ClampLong(TextToInt(v), 60, 1500));
  if (Setting("mss", v)) NetConfig.mss = uint16_t(ClampLong(TextToInt(v), 20, 1460));
  // This must follow both reads above, since it ties mss to the final mtu: with mtu 576 the
  // default 1460 drops to 536.
  NetConfig.mss = uint16_t(MinLong(NetConfig.mss, NetConfig.mtu - 40));
  if (Setting("rwin", v)) NetConfig.receiveWindow = uint16_t(TextToInt(v));
  if (Setting("domain", v)) NetConfig.domainList = v;
  NetConfig.inet6 = AdditionOn(kInet6Key);
  return result;
}

void ResetNetConfig() { NetConfig = NetConfigRecord{}; }
