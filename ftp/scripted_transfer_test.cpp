// get and put over the scripted stream network, in passive and in active mode, over IPv4
// and IPv6: the data connection is made to the port the server names (EPSV), or accepted
// from the server on the port the client named (PORT, over IPv6 EPRT); every byte arrives
// and both ends close in order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "ftp/control.h"
#include "ftp/ftp_session.h"
#include "ftp/transfers.h"
#include "netlib/address.h"
#include "netlib/testing/fake_stream_net.h"
#include "platform/console/testing/scripted_console.h"
#include "platform/dos/paths.h"

namespace {

const IpAddress kServer = TextToAddress("10.0.0.2");
// These are fd00::2 and, below, fd00::1; the test expects the client's address in exactly that
// short form in the eprt command.
const NetAddress kServer6 = Ipv6Host({0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
const NetAddress kClient6 = Ipv6Host({0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
// The EPSV reply in SetUp spells this number out as text, so both must change together.
constexpr uint16_t kPassivePort = 2020;

std::string FileContent(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ModeCase {
  bool passive;
  bool get;
  bool v6 = false;
  // GoogleTest finds this friend through the argument's type and uses it to print the parameter in
  // words instead of raw bytes.
  friend void PrintTo(const ModeCase& mc, std::ostream* os) {
    *os << (mc.passive ? "passive " : "active ") << (mc.get ? "get" : "put")
        << (mc.v6 ? " over IPv6" : "");
  }
};

// Runs one transfer per parameter against a server scripted in SetUp. The control peer answers
// commands, and the data peer is reached by the client's own connection in passive mode or by a
// connection to the client's listener in active mode.
class ScriptedTransfer : public ::testing::TestWithParam<ModeCase> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ferrixfakeXXXXXX";
    root_ = mkdtemp(tmpl);
    old_ = dos::CurrentDir();
    ASSERT_EQ(chdir(root_.c_str()), 0);
    crt.SetBreak(false);
    c.ftp.passive = GetParam().passive;
    c.ftp.verbose = false;
    const NetAddress server = GetParam().v6 ? kServer6 : NetAddress(kServer);
    if (GetParam().v6) net.localAddress = kClient6;
    content = std::string(40000, '\0');
    // The second term shifts the pattern, so it does not simply repeat every 256 bytes: byte 0 is
    // 0, byte 256 is 1792 + 1, which is 1 as a char. Lost or swapped blocks show up. Line ends
    // occur as well (byte 38 is LF, byte 75 is CR), so a conversion would be noticed.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7 + i / 251);
    // The data connection's server end: the file for a get, the reader of a put.
    auto serveData = [this](FakeStreamPeer& d) {
      data = &d;
      if (GetParam().get) {
        d.Sends(content);
        // The close is what tells the client that the file is complete.
        d.Closes();
      }
    };
    net.Serve(server, kPassivePort, serveData);
    net.Serve(server, 21, [this, serveData](FakeStreamPeer& control) {
      control.onReceive = [this, serveData](FakeStreamPeer& p, const std::string& line) {
        // Every command scripted here has four letters; any other gets no reply.
        std::string verb = line.substr(0, 4);
        if (verb == "epsv") p.Sends("229 Entering Extended Passive Mode (|||2020|)\r\n");
        if (verb == "port") {
          // "h1,h2,h3,h4,p1,p2": the port the client listens on.
          std::string arg = line.substr(5);
          // p1 and p2 are the positions of the last two commas. For "10,0,0,1,7,228" the port is 7
          // * 256 + 228 = 2020; atoi stops at the comma by itself.
          std::size_t p2 = arg.rfind(','), p1 = arg.rfind(',', p2 - 1);
          activePort = uint16_t(std::atoi(arg.c_str() + p1 + 1) * 256 +
                                std::atoi(arg.c_str() + p2 + 1));
          p.Sends("200 port ok\r\n");
        }
        if (verb == "eprt") {
          // "|2|address|port|": the port between the last two bars.
          std::size_t end = line.rfind('|'), start = line.rfind('|', end - 1);
          activePort = uint16_t(std::atoi(line.c_str() + start + 1));
          p.Sends("200 eprt ok\r\n");
        }
        if (verb == "type") p.Sends("200 type ok\r\n");
        if (verb == "retr" || verb == "stor") {
          p.Sends("150 opening\r\n226 done\r\n");  // the second read at the end
          // Active mode: the server connects once the transfer command arrives, to the port kept
          // from the earlier port or eprt. Without a listener there is no peer, and data stays
          // null.
          if (!GetParam().passive && (activePeer = net.ConnectToListener(activePort)))
            serveData(*activePeer);
        }
      };
    });
    // The control connection is opened directly, with no greeting or login, and is therefore the
    // first entry in net.connects.
    ASSERT_TRUE(c.net.Connect(server, 21, c.ftp.control));
    control = net.PeerOf(c.ftp.control);
  }
  void TearDown() override {
    CloseAbortively(c, c.ftp.control);
    // Leaves the temporary directory before it is deleted.
    ASSERT_EQ(chdir(old_.c_str()), 0);
    ASSERT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0);
  }

  console::ScriptedConsole crt;
  FakeStreamNet net;
  // Must follow crt and net, since members are initialised in the order of declaration.
  FtpClient c{crt, net};
  FakeStreamPeer* control = nullptr;
  FakeStreamPeer* data = nullptr;
  // Holds a share in the active peer, because data is a plain pointer and is still read after the
  // transfer.
  std::shared_ptr<FakeStreamPeer> activePeer;
  uint16_t activePort = 0;
  std::string content;
  std::string root_, old_;
};

TEST_P(ScriptedTransfer, EveryByteAndBothEndsClosedInOrder) {
  const ModeCase& mc = GetParam();
  // Starts as true, so a transfer that never reports success fails the test.
  bool aborted = true;
  if (mc.get) {
    GetFile(c, "remote.bin copy.bin", aborted);
  } else {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before PutFile opens it.
    std::ofstream("local.bin", std::ios::binary) << content;
    PutFile(c, "local.bin remote.bin", aborted);
  }
  // Stops the test if no data connection was made, as the checks below follow this pointer.
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(aborted) << control->Received();
  EXPECT_EQ(c.ftp.lastReply, "226 done");
  EXPECT_TRUE(data->ClosedByClient());
  EXPECT_FALSE(data->ResetByClient());
  if (mc.get) {
    // Compared inside EXPECT_TRUE so that a failure prints the size and not 40000 binary bytes.
    EXPECT_TRUE(FileContent("copy.bin") == content) << FileContent("copy.bin").size();
  } else {
    EXPECT_TRUE(data->Received() == content) << data->Received().size();
  }
  std::string commands = control->Received();
  // The port is left out of the active forms because it is not fixed by the test.
  const char* named = mc.passive ? "epsv\r\n" : mc.v6 ? "eprt |2|fd00::1|" : "port 10,0,0,1,";
  EXPECT_NE(commands.find(named), std::string::npos) << commands;
  if (mc.passive) {
    // To the control connection's peer, in its family.
    ASSERT_EQ(net.connects.size(), 2u);
    EXPECT_EQ(net.connects[1].first, net.connects[0].first);
  } else {
    EXPECT_EQ(net.listens,
              std::vector<AddressFamily>{mc.v6 ? AddressFamily::Inet6 : AddressFamily::Inet});
  }
  EXPECT_NE(commands.find(mc.get ? "retr remote.bin\r\n" : "stor remote.bin\r\n"),
            std::string::npos)
      << commands;
  // In active mode the control connection must remain the client's only outgoing one.
  EXPECT_EQ(net.connects.size(), mc.passive ? 2u : 1u);
}

// The fields are passive, get and v6, so {false, false, true} is an active put over IPv6.
INSTANTIATE_TEST_SUITE_P(Modes, ScriptedTransfer,
                         ::testing::Values(ModeCase{true, true}, ModeCase{true, false},
                                           ModeCase{false, true}, ModeCase{false, false},
                                           ModeCase{true, true, true},
                                           ModeCase{false, true, true},
                                           ModeCase{false, false, true}));

}  // namespace
