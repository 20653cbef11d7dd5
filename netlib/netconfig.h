#pragma once
// The program-wide network configuration record and its loading from the settings.
#include <array>
#include <cstdint>

#include "netlib/address.h"
#include "netlib/net_address.h"
#include "netlib/text.h"

struct NetConfigRecord {
  IpAddress localAddress = 0;
  IpAddress netmask = 0;
  IpAddress gateway = 0;
  IpAddress nameServer = 0;
  IpAddress timeServer = 0;
  uint16_t mtu = 1500;
  uint16_t mss = 1460;
  uint16_t receiveWindow = 4096;
  uint16_t debugFlags = 0;
  Text domainList;
  std::array<IpAddress, 4> nameServers{};  // entries 1..4 at [0..3]
  std::array<IpAddress, 4> timeServers{};  // entries 1..4 at [0..3]
  // The local address of the last stream connection made, in its family (localAddress
  // keeps IPv4's).
  NetAddress localHost;
  // The setting "inet6" (or "modern"): names resolve to their IPv6 addresses too.
  bool inet6 = false;
};

// What the programs that resolve names list for "inet6" among their own settings.
extern const char kInet6Key[];

extern NetConfigRecord NetConfig;

// The keys LoadNetConfig reads, which every program takes as its own.
extern const std::array<const char*, 15> kNetworkSettingKeys;

Text LoadNetConfig();
void ResetNetConfig();  // back to the defaults (tests)
