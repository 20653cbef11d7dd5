/*
 * Tests the NetWare login name lookup and the anonymous password built on it against a simulated
 * shell. ShellHandler takes the place of the real-mode interrupt, answers from the global shell
 * and records there what it was asked. Each test sets that global up, calls the code and compares
 * both the result and the record. The fixture resets the global before each test and removes the
 * handler afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ftp/netware.h"
#include "ftp/session.h"
#include "netlib/netconfig.h"
#include "netlib/resolve.h"
#include "platform/dos/dpmi.h"

namespace {

// Plays a NetWare shell: connection number and login name as configured.
struct Shell {
  uint8_t connection = 0;
  std::string name;
  bool terminate = true;
  uint8_t completion = 0;
  int infoCalls = 0;
  uint8_t askedConnection = 0;
  uint16_t replyLength = 0;
} shell;

void ShellHandler(uint8_t interrupt, dos::RealModeCallStruct& regs) {
  if (interrupt != 0x21) return;
  uint8_t ah = regs.Byte(dos::kRegAh);
  if (ah == 0xDC) {
    regs.Byte(dos::kRegAl) = shell.connection;
  } else if (ah == 0xE3) {
    ++shell.infoCalls;
    uint8_t* request = dos::DosMemoryAt(regs.Word(dos::kRegDs)) + regs.Word(dos::kRegEsi);
    uint8_t* reply = dos::DosMemoryAt(regs.Word(dos::kRegEs)) + regs.Word(dos::kRegEdi);
    // The length word is stored low byte first. A failed ASSERT here leaves the handler only; the
    // test is marked as failed but runs on.
    ASSERT_EQ(request[0] | request[1] << 8, 4);
    ASSERT_EQ(request[2], 0x16);
    shell.askedConnection = request[3];
    // Must be read before the reply is filled in: the caller has put its buffer length into these
    // two bytes.
    shell.replyLength = uint16_t(reply[0] | reply[1] << 8);
    std::memset(reply + 2, 0xAA, 6);  // object ID and type
    std::memset(reply + 8, 0, 48);
    std::memcpy(reply + 8, shell.name.data(), std::min<std::size_t>(shell.name.size(), 48));
    // Overwrites the zeros behind the name, so no end mark is left in the 48-byte field. The name
    // must not be longer than 48, or the unsigned subtraction wraps round.
    if (!shell.terminate) std::memset(reply + 8 + shell.name.size(), 'Z', 48 - shell.name.size());
    regs.Byte(dos::kRegAl) = shell.completion;
  }
}

class NetWare : public ::testing::Test {
 protected:
  void SetUp() override {
    shell = Shell{};
    dos::SetRealModeHandler(ShellHandler);
  }
  void TearDown() override {
    // The handler and the allocation switch live outside the fixture and would otherwise carry
    // over into later tests.
    dos::SetRealModeHandler(nullptr);
    dos::SetDosAllocFails(false);
  }
};

TEST_F(NetWare, WithoutAShellThereIsNoConnection) {
  dos::SetRealModeHandler(nullptr);
  EXPECT_EQ(NetWareConnectionNumber(), 0);
}

TEST_F(NetWare, ConnectionNumberAndLoginName) {
  shell.connection = 7;
  shell.name = "SUPERVISOR";
  EXPECT_EQ(NetWareConnectionNumber(), 7);
  EXPECT_EQ(NetWareLoginName(7), "SUPERVISOR");
  EXPECT_EQ(shell.askedConnection, 7);
  EXPECT_EQ(shell.replyLength, 130);
}

TEST_F(NetWare, NameOfFortyEightCharactersWithoutEndIsTakenWhole) {
  shell.name = std::string(48, 'N');
  EXPECT_EQ(NetWareLoginName(1), std::string(48, 'N'));
  shell.name = "ab";
  shell.terminate = false;  // 46 more name bytes follow without a 0
  EXPECT_EQ(NetWareLoginName(1), "ab" + std::string(46, 'Z'));
}

TEST_F(NetWare, FailuresGiveTheEmptyName) {
  shell.name = "USER";
  shell.completion = 0xFF;
  EXPECT_EQ(NetWareLoginName(1), "");
  shell.completion = 0;
  dos::SetDosAllocFails(true);
  EXPECT_EQ(NetWareLoginName(1), "");
  // The one call is from the 0xFF case above; the failed allocation must not add a second.
  EXPECT_EQ(shell.infoCalls, 1);  // no call without DOS memory
}

}  // namespace

namespace {

TEST_F(NetWare, AnonymousPasswordUsesTheNetWareNameOnlyWithAConnection) {
  LiveStreamNet net(kFerrixSockets);
  NetConfig.localAddress = 0x0100007F;  // 127.0.0.1
  NetConfig.localHost = Ipv4Host(NetConfig.localAddress);
  Text host;
  // The expected host comes from the same lookup the code can use, so the test does not depend on
  // how this machine names its loopback address.
  if (!AddressToHostName(NetConfig.localAddress, host)) host = "[127.0.0.1]";
  host = LowerCase(host);
  shell.name = "JDoe";
  EXPECT_EQ(AnonymousPassword(net, "AnonyMous"), "anonymous@" + host);
  EXPECT_EQ(shell.infoCalls, 0);
  shell.connection = 3;
  EXPECT_EQ(AnonymousPassword(net, "anonymous"), "jdoe@" + host);
  shell.completion = 1;
  // With a connection but a failed name request the user part stays empty; it does not fall back
  // to "anonymous".
  EXPECT_EQ(AnonymousPassword(net, "anonymous"), "@" + host);
}

}  // namespace
