/*
 * Tests the lookup of options, positional parameters and environment variables, and how
 * LoadNetConfig turns them into NetConfig. A test records a command line or sets variables, calls
 * the lookup or the loader, and compares the result. The command line, NetConfig and the
 * environment are shared by the whole process, so the fixture resets them before and after each
 * test. Tables hold the cases where one rule needs many inputs.
 */
#include "netlib/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "netlib/address.h"
#include "netlib/netconfig.h"

namespace {

// Each case starts from an empty environment for the keys it sets.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    // unsetenv minds the case of a name while EnvValue ignores it, so "mtu" and "MTU" are cleared
    // separately.
    for (const char* key : {"ip", "IP", "myip", "MYIP", "mtu", "MTU", "mss", "domain", "DOMAIN",
                            "gateway", "mygateway", "dns", "rwin", "Empty"})
      unsetenv(key);
    ResetNetConfig();
    SetCommandLine(std::vector<std::string>{});
  }
  void TearDown() override { SetUp(); }
};

TEST_F(Settings, PositionalParamsSkipOptions) {
  SetCommandLine({"host", "-d", "5"});
  EXPECT_EQ(ParamCount(), 3);
  EXPECT_EQ(PositionalParam(1), "host");
  EXPECT_EQ(PositionalParam(2), "5");
  EXPECT_EQ(PositionalParam(3), "");
  EXPECT_EQ(PositionalParam(0), "");
}

struct OptionCase {
  std::vector<std::string> params;
  const char* key;
  Text value;
};

TEST_F(Settings, OptionValue) {
  const OptionCase cases[] = {
      {{"-MTU=9000"}, "mtu", "9000"},
      {{"-mtu=1", "-mtu=2"}, "MTU", "1"},  // the first wins
      {{"-d"}, "d", ""},
      {{"--x=1"}, "-x", "1"},
      {{"--x=1"}, "x", NotFound},
      {{"mtu=5"}, "mtu", NotFound},  // not an option
      {{"-a=b=c"}, "a", "b=c"},      // split at the first "="
      {{"-User=MixedCase"}, "user", "MixedCase"},
      {{"-"}, "", ""},
      {{""}, "", NotFound},
  };
  for (const OptionCase& c : cases) {
    SetCommandLine(c.params);
    EXPECT_EQ(OptionValue(c.key), c.value) << c.params[0] << " / " << c.key;
  }
}

TEST_F(Settings, LongOptionValueIsCut) {
  SetCommandLine({"-k=" + std::string(400, 'v')});
  // The parameter is 403 characters long with its "-k="; the value alone is cut, from 400 to 255.
  EXPECT_EQ(OptionValue("k"), std::string(255, 'v'));
}

TEST_F(Settings, EnvironmentLookups) {
  setenv("DOMAIN", "a.com,b.com", 1);
  setenv("Empty", "", 1);
  EXPECT_EQ(EnvValue("domain"), "a.com,b.com");
  EXPECT_EQ(SettingValue("domain"), "a.com,b.com");
  EXPECT_EQ(EnvValue("Empty"), "");
  EXPECT_EQ(SettingValue("empty"), NotFound);
  EXPECT_EQ(EnvValue("DOMAI"), "");  // whole names only
  SetCommandLine({"-domain=c.com"});
  EXPECT_EQ(SettingValue("domain"), "c.com");  // the command line wins
}

struct ConfigCase {
  std::vector<std::string> params;
  uint16_t mtu, mss;
};

TEST_F(Settings, MtuAndMss) {
  // The expected mtu stays within 60 to 1500, and mss within 20 to mtu - 40. So -mtu=30 is raised
  // to 60, which leaves 60 - 40 = 20 for mss, and -mss=500 with -mtu=500 comes down to 460. A
  // value without digits ends at the lower bound.
  const ConfigCase cases[] = {
      {{}, 1500, 1460},
      {{"-MTU=9000"}, 1500, 1460},
      {{"-mtu=576"}, 576, 536},
      {{"-mtu=30"}, 60, 20},
      {{"-mss=abc"}, 1500, 20},
      {{"-mss=99999"}, 1500, 1460},
      {{"-mss=500", "-mtu=500"}, 500, 460},
      {{"-mtu="}, 60, 20},
  };
  for (const ConfigCase& c : cases) {
    // Back to the defaults, so that no value carries over from the row before.
    ResetNetConfig();
    SetCommandLine(c.params);
    LoadNetConfig();
    SCOPED_TRACE(c.params.empty() ? "none" : c.params[0]);
    EXPECT_EQ(NetConfig.mtu, c.mtu);
    EXPECT_EQ(NetConfig.mss, c.mss);
  }
}

TEST_F(Settings, LocalAddressText) {
  setenv("IP", "10.0.0.9", 1);
  SetCommandLine({"-ip"});
  EXPECT_EQ(LoadNetConfig(), "");  // the empty option beats the environment
  SetCommandLine({});
  EXPECT_EQ(LoadNetConfig(), "10.0.0.9");
  SetCommandLine({"-ip=BOOTP", "-myip=Host.Example"});
  EXPECT_EQ(LoadNetConfig(), "host.example");  // myip is read last
  unsetenv("IP");
  SetCommandLine({});
  EXPECT_EQ(LoadNetConfig(), "");
}

TEST_F(Settings, AddressesAndTheRest) {
  // Some options share a field: -mygateway is expected to win over -gateway, and -dns-host over
  // -dns. The receive window keeps 16 bits, so 70000 becomes 4464.
  SetCommandLine({"-netmask=255.255.255.0", "-gateway=10.0.0.1", "-mygateway=10.0.0.2",
                  "-dns=1.1.1.1", "-dns-host=2.2.2.2", "-dns2=3.3.3.3", "-time=4.4.4.4",
                  "-time2=5.5.5.5", "-rwin=70000", "-domain=a.com, b.com"});
  LoadNetConfig();
  EXPECT_EQ(AddressToText(NetConfig.netmask), "255.255.255.0");
  EXPECT_EQ(AddressToText(NetConfig.gateway), "10.0.0.2");
  EXPECT_EQ(AddressToText(NetConfig.nameServer), "2.2.2.2");
  EXPECT_EQ(AddressToText(NetConfig.nameServers[0]), "2.2.2.2");
  EXPECT_EQ(AddressToText(NetConfig.nameServers[1]), "3.3.3.3");
  EXPECT_EQ(AddressToText(NetConfig.timeServer), "4.4.4.4");
  EXPECT_EQ(AddressToText(NetConfig.timeServers[1]), "5.5.5.5");
  EXPECT_EQ(NetConfig.receiveWindow, 70000 & 0xFFFF);
  EXPECT_EQ(NetConfig.domainList, "a.com, b.com");

  ResetNetConfig();
  // A name in place of a dotted quad is expected to leave the address 0.
  SetCommandLine({"-gateway=router", "-dns=x"});
  LoadNetConfig();
  EXPECT_EQ(NetConfig.gateway, 0u);
  EXPECT_EQ(NetConfig.nameServer, 0u);
}

}  // namespace
