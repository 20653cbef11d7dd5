// The reply reader, the transfers and the abort against a scripted server on
// 127.0.0.1, with a scripted console (and the fake clock where a time limit is the point).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ftp/control.h"
#include "ftp/data_connection.h"
#include "ftp/ftp_session.h"
#include "ftp/testing/ftp_peer.h"
#include "ftp/transfers.h"
#include "netlib/address.h"
#include "netlib/session.h"
#include "netlib/stream.h"
#include "platform/clock/testing/fake_clock.h"
#include "platform/console/testing/scripted_console.h"
#include "platform/dos/find.h"
#include "platform/dos/paths.h"
#include "platform/wait/wait.h"

namespace {

using ftptest::FtpPeer;
using Lines = std::vector<std::string>;

const char kPassive[] = "229 Entering Extended Passive Mode (|||{port}|)\r\n";

std::string RandomBytes(std::size_t size) {
  std::mt19937 generator{unsigned(size)};
  std::string bytes(size, '\0');
  for (char& b : bytes) b = char(generator());
  return bytes;
}

std::string FileContent(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A client connected to its server, in a folder of its own.
class Ftp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { NetStartup(""); }
  void SetUp() override {
    crt.SetBreak(false);  // as at start-up: Ctrl+C is the key 3
    char tmpl[] = "/tmp/ferrixXXXXXX";
    root_ = mkdtemp(tmpl);
    old_ = dos::CurrentDir();
    ASSERT_EQ(chdir(root_.c_str()), 0);
  }
  void TearDown() override {
    CloseAbortively(c, c.ftp.control);
    CloseAbortively(c, c.ftp.data);
    ASSERT_EQ(chdir(old_.c_str()), 0);
    ASSERT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0);
  }
  void Connect(FtpPeer& peer) {
    ASSERT_TRUE(c.net.Connect(Ipv4Host(TextToAddress("127.0.0.1")), peer.ControlPort(), c.ftp.control));
  }
  // The console's rows, with progress lines (which depend on the time) left out.
  Lines Shown() {
    Lines rows;
    std::istringstream text(crt.Transcript());
    for (std::string row; std::getline(text, row);)
      if (row.rfind("Bytes = ", 0) != 0) rows.push_back(row);
    return rows;
  }

  console::ScriptedConsole crt;
  LiveStreamNet net{kFerrixSockets};
  FtpClient c{crt, net};
  std::string root_, old_;
};

// Reply reading ----------------------------------------------------------------

struct ReplyCase {
  const char* name;
  std::string sent;     // by the server, unasked
  bool close;           // the server closes after it
  const char* reply;    // what the first ReadReply gives
  bool result;
  Lines shown;          // with verbose on
  friend void PrintTo(const ReplyCase& rc, std::ostream* os) { *os << rc.name; }
};

class Replies : public Ftp, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(Replies, EndAtTheirLastLine) {
  const ReplyCase& rc = GetParam();
  FtpPeer peer({});
  peer.greeting = rc.sent;
  peer.closeAfterGreeting = rc.close;
  Connect(peer);
  Text reply;
  EXPECT_EQ(ReadReply(c, reply), rc.result);
  EXPECT_EQ(reply, rc.reply);
  EXPECT_EQ(Shown(), rc.shown);
}

INSTANTIATE_TEST_SUITE_P(
    FtpReplies, Replies,
    ::testing::Values(
        ReplyCase{"ThreeLines", "220-Welcome\r\n to the server\r\n220 ready\r\n", false,
                  "220 ready", true, {"220-Welcome", " to the server", "220 ready"}},
        ReplyCase{"EmptyLineContinues", "230-\r\n\r\n230 done\r\n", false, "230 done", true,
                  {"230-", "", "230 done"}},
        // The next reply stays for the next read.
        ReplyCase{"OneReplyOfTwo", "200 one\r\n200 two\r\n", false, "200 one", true,
                  {"200 one"}},
        ReplyCase{"ShortLineEnds", "23\r\n", false, "23", true, {"23"}},
        ReplyCase{"DashFourthOnly", "2-0 odd\r\n", false, "2-0 odd", true, {"2-0 odd"}},
        ReplyCase{"TabsExpanded", "211-a\tb\r\n211 end\r\n", false, "211 end", true,
                  {"211-a   b", "211 end"}},
        ReplyCase{"LostBeforeAnything", "", true, "500 connection lost", false, {}},
        ReplyCase{"LostAfterAContinuation", "220-Welcome\r\n", true, "500 connection lost",
                  false, {"220-Welcome"}},
        ReplyCase{"CutMidLine", "220 read", true, "599 command timed out", true,
                  {"599 command timed out"}},
        ReplyCase{"LastLineBeforeTheClose", "221 bye\r\n", true, "221 bye", true,
                  {"221 bye"}}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

TEST_F(Ftp, ReplyAfterTheFirstIsReadByTheNextRead) {
  FtpPeer peer({});
  peer.greeting = "220-a\r\n220 b\r\n331 c\r\n";
  Connect(peer);
  Text reply;
  ASSERT_TRUE(ReadReply(c, reply));
  EXPECT_EQ(reply, "220 b");
  ASSERT_TRUE(ReadReply(c, reply));
  EXPECT_EQ(reply, "331 c");
  EXPECT_FALSE(BytesWaiting(c, c.ftp.control));
}

TEST_F(Ftp, QuietRepliesAreReadButNotShown) {
  FtpPeer peer({});
  peer.greeting = "220-a\r\n220 b\r\n";
  Connect(peer);
  c.ftp.verbose = false;
  Text reply;
  EXPECT_TRUE(ReadReply(c, reply));
  EXPECT_EQ(reply, "220 b");
  EXPECT_EQ(Shown(), Lines{});
}

TEST_F(Ftp, HalfALineAndSixtySecondsOfSilenceTimeOut) {
  FtpPeer peer({});
  peer.greeting = "220 half";
  Connect(peer);
  timing::FakeClock clock;
  int64_t start = clock.NowNs();
  Text reply;
  EXPECT_TRUE(ReadReply(c, reply));  // the command counts as answered
  EXPECT_EQ(reply, "599 command timed out");
  EXPECT_GE(clock.NowNs() - start, 60'000'000'000);
  EXPECT_LT(clock.NowNs() - start, 61'000'000'000);
}

TEST_F(Ftp, CtrlCEndsAReplyWaitOnce) {
  FtpPeer peer({"", "200 fine\r\n"});
  Connect(peer);
  crt.PushKeys("\x03");
  Text reply;
  EXPECT_FALSE(SendCommand(c, "noop", "", reply));  // never answered
  EXPECT_EQ(reply, "500 user break");
  EXPECT_FALSE(c.ftp.userBreak);  // used up: the next wait is not broken too
  EXPECT_TRUE(SendCommand(c, "noop", "", reply));
  EXPECT_EQ(reply, "200 fine");
  EXPECT_EQ(peer.Commands(), "noop\r\nnoop\r\n");
  EXPECT_EQ(Shown(), (Lines{"500 user break", "200 fine"}));
}

// Transfers ---------------------------------------------------------------------

struct TransferCase {
  bool passive;
  std::size_t size;
  friend void PrintTo(const TransferCase& tc, std::ostream* os) {
    *os << (tc.passive ? "passive, " : "active, ") << tc.size << " bytes";
  }
};

class Transfers : public Ftp, public ::testing::WithParamInterface<TransferCase> {
 protected:
  // The replies to a data connection's set-up and then to the transfer command.
  std::vector<std::string> Replies(const std::string& transfer) {
    return {GetParam().passive ? kPassive : "200 port ok\r\n", transfer};
  }
  void SetUp() override {
    Ftp::SetUp();
    c.ftp.passive = GetParam().passive;
  }
};

// Sizes about the buffer's 16384 bytes and the sends' 512, and a large one.
INSTANTIATE_TEST_SUITE_P(FtpSizes, Transfers,
                         ::testing::Values(TransferCase{true, 0}, TransferCase{true, 1},
                                           TransferCase{true, 511}, TransferCase{true, 16383},
                                           TransferCase{true, 16384}, TransferCase{true, 16385},
                                           TransferCase{true, (1 << 20) + 7},
                                           TransferCase{false, 16385},
                                           TransferCase{false, (1 << 20) + 7}));

TEST_P(Transfers, GetStoresEveryByte) {
  FtpPeer peer(Replies("150 sending\r\n226 sent\r\n"));
  peer.download = RandomBytes(GetParam().size);
  Connect(peer);
  bool aborted = true;
  GetFile(c, "remote.bin copy.bin", aborted);
  EXPECT_FALSE(aborted);
  EXPECT_TRUE(FileContent("copy.bin") == peer.download)
      << FileContent("copy.bin").size() << " bytes stored of " << peer.download.size();
  EXPECT_NE(peer.Commands().find("retr remote.bin\r\n"), std::string::npos) << peer.Commands();
  EXPECT_EQ(Shown().back(), "226 sent");
  EXPECT_EQ(c.ftp.data.handle, winsock::INVALID_SOCKET);
  EXPECT_FALSE(peer.DataReset());
}

TEST_P(Transfers, PutSendsEveryByte) {
  FtpPeer peer(Replies("150 receiving\r\n226 received\r\n"));
  std::string content = RandomBytes(GetParam().size);
  std::ofstream("local.bin", std::ios::binary) << content;
  Connect(peer);
  bool aborted = true;
  PutFile(c, "local.bin remote.bin", aborted);
  EXPECT_FALSE(aborted);
  // The last pieces may come in with the server's turns after the reply.
  for (int turn = 0; turn < 100 && peer.Uploaded().size() < content.size(); ++turn) peer.Pump();
  EXPECT_TRUE(peer.Uploaded() == content)
      << peer.Uploaded().size() << " bytes came of " << content.size();
  EXPECT_NE(peer.Commands().find("stor remote.bin\r\n"), std::string::npos) << peer.Commands();
  EXPECT_EQ(Shown().back(), "226 received");
}

TEST_F(Ftp, RefusedGetLeavesNoFileAndAborts) {
  FtpPeer peer({kPassive, "550 no such file\r\n"});
  c.ftp.passive = true;
  Connect(peer);
  bool aborted = false;
  GetFile(c, "missing", aborted);
  EXPECT_TRUE(aborted);
  EXPECT_FALSE(dos::Exists("missing"));
  EXPECT_EQ(Shown().back(), "550 no such file");
  EXPECT_EQ(peer.DataSent(), 0u);
}

// Abort -------------------------------------------------------------------------

// Presses Ctrl+C once `due` holds, tested in every yield of the client's loop.
class CtrlCWhen {
 public:
  CtrlCWhen(console::ScriptedConsole& crt, std::function<bool()> due)
      : id_(idle::AddPump([&crt, due = std::move(due), this] {
          if (!pushed_ && due()) {
            crt.PushKeys("\x03");
            pushed_ = true;
          }
        })) {}
  ~CtrlCWhen() { idle::RemovePump(id_); }

 private:
  int id_;
  bool pushed_ = false;
};

TEST_F(Ftp, CtrlCAbortsAGetWithUrgentAborThenDrainsReadsBothRepliesAndCloses) {
  FtpPeer peer({kPassive, "150 sending\r\n", "426 aborted\r\n226 abort done\r\n"});
  peer.download = RandomBytes(100000);
  peer.streamUntilAbort = true;
  c.ftp.passive = true;
  Connect(peer);
  bool aborted = false;
  {
    // Once the first buffer has reached the file: the client is in its receive loop
    // and the server still sending.
    CtrlCWhen ctrlC(crt, [] { return FileContent("big").size() >= kTransferBufferSize; });
    GetFile(c, "big", aborted);
  }
  EXPECT_TRUE(aborted);
  // Telnet IP, then Synch: the IAC as urgent data, DM and "abor" as ordinary data.
  EXPECT_EQ(peer.Urgent(), "\xff");
  EXPECT_EQ(peer.Commands(), "epsv\r\nretr big\r\n\xff\xf4\xf2" "abor\r\n");
  // Drained to the server's end before the close: nothing unread, so no reset.
  for (int turn = 0; turn < 10; ++turn) peer.Pump();
  EXPECT_FALSE(peer.DataReset());
  EXPECT_EQ(peer.LinesBeforeDataEnd(), 3u);  // the abort came first
  EXPECT_EQ(c.ftp.data.handle, winsock::INVALID_SOCKET);
  // The break is shown; the abort reads the transfer's reply, then the abort's own:
  // nothing is left for the next command.
  Lines shown = Shown();
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(Lines(shown.end() - 3, shown.end()),
            (Lines{"500 user break", "426 aborted", "226 abort done"}));
  EXPECT_FALSE(BytesWaiting(c, c.ftp.control));
  EXPECT_FALSE(c.ftp.userBreak);
  // The file keeps what came before the Ctrl+C, and that is the server's data.
  std::string kept = FileContent("big");
  EXPECT_GE(kept.size(), kTransferBufferSize);
  std::string expected;
  while (expected.size() < kept.size()) expected += peer.download;
  EXPECT_TRUE(kept == expected.substr(0, kept.size()));
}

TEST_F(Ftp, CtrlCAbortsAPutAfterTheEndOfItsData) {
  FtpPeer peer({kPassive, "150 receiving\r\n", "426 aborted\r\n226 abort done\r\n"});
  std::string content = RandomBytes(8 << 20);
  std::ofstream("big", std::ios::binary) << content;
  c.ftp.passive = true;
  Connect(peer);
  bool aborted = false;
  {
    // Once the server has taken some of it.
    CtrlCWhen ctrlC(crt, [&peer] { return peer.Uploaded().size() >= 65536; });
    PutFile(c, "big", aborted);
  }
  EXPECT_TRUE(aborted);
  EXPECT_EQ(peer.Urgent(), "\xff");
  EXPECT_EQ(peer.Commands(), "epsv\r\nstor big\r\n\xff\xf4\xf2" "abor\r\n");
  // The server had the end of the data (what was sent, a prefix of the file) first.
  EXPECT_EQ(peer.LinesBeforeDataEnd(), 2u);
  EXPECT_LT(peer.Uploaded().size(), content.size());
  EXPECT_TRUE(content.compare(0, peer.Uploaded().size(), peer.Uploaded()) == 0);
  EXPECT_FALSE(peer.DataReset());
  EXPECT_EQ(c.ftp.data.handle, winsock::INVALID_SOCKET);
  Lines shown = Shown();
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(Lines(shown.end() - 3, shown.end()),
            (Lines{"500 user break", "426 aborted", "226 abort done"}));
}

TEST_F(Ftp, AbortGivesUpADataConnectionSilentForThirtySeconds) {
  FtpPeer peer({kPassive, "150 sending\r\n", "226 abort done\r\n"});
  peer.download = "some";
  peer.streamUntilAbort = true;
  peer.holdDataAtAbort = true;
  c.ftp.passive = true;
  Connect(peer);
  ASSERT_TRUE(OpenTransfer(c, "retr", "x"));
  timing::FakeClock clock;
  int64_t start = clock.NowNs();
  EXPECT_TRUE(AbortTransfer(c));
  EXPECT_GE(clock.NowNs() - start, 30'000'000'000);
  EXPECT_EQ(c.ftp.data.handle, winsock::INVALID_SOCKET);
  EXPECT_EQ(Shown().back(), "226 abort done");
}

}  // namespace
