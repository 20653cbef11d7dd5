// The prompt's line editor ("edit") against the scripted console: each key's effect on
// the line and on the row shown, the history and Tab completion.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ftp/control.h"
#include "ftp/ftp_session.h"
#include "ftp/line_editor.h"
#include "ftp/testing/ftp_peer.h"
#include "netlib/address.h"
#include "netlib/session.h"
#include "netlib/stream.h"
#include "platform/console/testing/scripted_console.h"
#include "platform/dos/paths.h"

namespace {

// A prompt over a connected control connection (the editor gives up when it closes),
// in a folder of its own.
class Editor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { NetStartup(""); }
  void SetUp() override {
    crt.SetBreak(false);
    char tmpl[] = "/tmp/ferrixeditXXXXXX";
    root_ = mkdtemp(tmpl);
    old_ = dos::CurrentDir();
    ASSERT_EQ(chdir(root_.c_str()), 0);
    ASSERT_TRUE(c.net.Connect(Ipv4Host(TextToAddress("127.0.0.1")), peer_.ControlPort(), c.ftp.control));
    c.ftp.additions.edit = true;
  }
  void TearDown() override {
    CloseAbortively(c, c.ftp.control);
    ASSERT_EQ(chdir(old_.c_str()), 0);
    ASSERT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0);
  }
  // One line typed after the prompt; the line, and the rows shown.
  Text Type(const std::string& keys, bool* entered = nullptr) {
    crt.PushKeys(keys);
    crt.Write("ftp>");
    Text line;
    bool ok = EditCommandLine(c, line, "ftp>");
    if (entered != nullptr) *entered = ok;
    return line;
  }
  std::string LastRows(std::size_t n) {
    std::vector<std::string> rows;
    std::string text = crt.Transcript(), row;
    for (char ch : text) {
      if (ch == '\n') {
        rows.push_back(row);
        row.clear();
      } else {
        row += ch;
      }
    }
    if (!row.empty()) rows.push_back(row);
    std::string out;
    for (std::size_t i = rows.size() > n ? rows.size() - n : 0; i < rows.size(); ++i)
      out += rows[i] + "\n";
    return out;
  }

  ftptest::FtpPeer peer_{{}};
  console::ScriptedConsole crt;
  LiveStreamNet net{kFerrixSockets};
  FtpClient c{crt, net};
  std::string root_, old_;
};

#define LEFT "\x1b[D"
#define RIGHT "\x1b[C"
#define UP "\x1b[A"
#define DOWN "\x1b[B"

TEST_F(Editor, KeysEditTheLineAsReadlineDoes) {
  struct Case {
    const char* name;
    std::string keys;
    const char* line;  // also what the row shows after the prompt
  } cases[] = {
      {"Typed", "get a.txt\n", "get a.txt"},
      {"LeftThenInsert", "gt" LEFT "e\n", "get"},
      {"LeftStopsAtTheStart", "ab" LEFT LEFT LEFT "X\n", "Xab"},
      {"RightStopsAtTheEnd", "ab" LEFT RIGHT RIGHT "X\n", "abX"},
      {"CtrlBAndCtrlF", "ac\x02" "b\x06" "d\n", "abcd"},
      {"HomeAndEnd", "bc\x1b[Ha\x1b[Fd\n", "abcd"},
      {"HomeAndEndOtherForms", "bc\x1bOHa\x1b[4~d\x1b[1~_\n", "_abcd"},
      {"CtrlAAndCtrlE", "bc\x01" "a\x05" "d\n", "abcd"},
      {"BackspaceInTheMiddle", "abxc" LEFT "\b\n", "abc"},
      {"DeleteKeyAndCtrlD", "abxyc" LEFT LEFT LEFT "\x1b[3~\x04\n", "abc"},
      {"DelIsBackspace", "abc\x7f\n", "ab"},
      {"CtrlUKillsToTheStart", "junk here" LEFT LEFT LEFT LEFT "\x15" "get \n", "get here"},
      {"CtrlKKillsToTheEnd", "get a junk" LEFT LEFT LEFT LEFT LEFT "\x0b\n", "get a"},
      {"CtrlWKillsAWord", "get old.txt  \x17" "new.txt\n", "get new.txt"},
      {"CtrlWAtTheStart", "\x17" "ls\n", "ls"},
      {"CtrlXClearsTheLine", "abc\x18" "pwd\n", "pwd"},
      {"UnknownSequenceIgnored", "a\x1b[5~\x1b[1;5Cb\n", "ab"},
      {"OtherControlKeysIgnored", "a\x07\x0f" "b\n", "ab"},
      {"Utf8MovesByCharacter", "\xc3\xa9t\xc3\xa9" LEFT LEFT "X\n", "\xc3\xa9Xt\xc3\xa9"},
      {"Utf8Backspace", "a\xc3\xa9\b\n", "a"},
  };
  for (const Case& tc : cases) {
    bool entered = false;
    EXPECT_EQ(Type(tc.keys, &entered), tc.line) << tc.name;
    EXPECT_TRUE(entered) << tc.name;
    EXPECT_EQ(LastRows(1), std::string("ftp>") + tc.line + "\n") << tc.name;
  }
}

TEST_F(Editor, EscapeAloneEndsTheSession) {
  bool entered = true;
  Type("abc\x1b", &entered);
  EXPECT_FALSE(entered);
  crt.PushKeys("\x1bx");  // Escape, then a key that is no sequence's
  Type("", &entered);
  EXPECT_FALSE(entered);
}

TEST_F(Editor, HistoryOfTheSession) {
  Type("pwd\n");
  Type("cd pub\n");
  Type("cd pub\n");  // the same line twice is kept once
  Type("\n");        // an empty one not at all
  EXPECT_EQ(c.ftp.history, (std::vector<Text>{"pwd", "cd pub"}));
  EXPECT_EQ(Type(UP "\n"), "cd pub");
  EXPECT_EQ(Type(UP UP "\n"), "pwd");
  EXPECT_EQ(Type(UP UP UP UP "\n"), "pwd");  // stops at the oldest
  // Down comes back to the line being typed; a recalled line can be edited.
  EXPECT_EQ(Type("dir" UP UP DOWN DOWN "\n"), "dir");
  EXPECT_EQ(Type("\x10\x10\x0e" "\x08" "b\n"), "dib");  // Ctrl+P, Ctrl+P, Ctrl+N: "dir"
  // A recalled line entered again is the newest once more.
  EXPECT_EQ(c.ftp.history, (std::vector<Text>{"pwd", "cd pub", "pwd", "dir", "dib"}));
  EXPECT_EQ(Type(UP UP UP UP "\x17" "/\n"), "cd /");
  // A longer line recalled over a shorter one: nothing of either is left over.
  EXPECT_EQ(Type("cd very/long/path\n"), "cd very/long/path");
  EXPECT_EQ(Type(UP UP "\n"), "cd /");
  EXPECT_EQ(LastRows(1), "ftp>cd /\n");
}

TEST_F(Editor, TabCompletesCommandWordsAndLocalFiles) {
  std::ofstream("alpha.txt") << "a";
  std::ofstream("alpine.bin") << "b";
  std::ofstream(".hidden") << "h";
  ASSERT_EQ(mkdir("beta", 0755), 0);
  std::ofstream("beta/inner.txt") << "i";
  struct Case {
    const char* name;
    std::string keys;
    const char* line;
    bool words;
  } cases[] = {
      {"CommandWord", "he\t\n", "help ", false},
      {"CommandWordAnyCase", "HE\t\n", "help ", false},
      {"ClassicOnly", "by\t\n", "by", false},
      {"WithTheAddedWords", "by\t\n", "bye ", true},
      {"FileName", "get alph\t\n", "get alpha.txt ", false},
      {"CommonPart", "get al\t\n", "get alp", false},
      {"Folder", "get b\t\n", "get beta/", false},
      {"InAFolder", "get beta/i\t\n", "get beta/inner.txt ", false},
      {"HiddenOnlyAskedFor", "put .h\t\n", "put .hidden ", false},
      {"InTheMiddle", "get alph local" LEFT LEFT LEFT LEFT LEFT LEFT "\t\n",
       "get alpha.txt  local", false},
      {"NothingToComplete", "get zz\t\n", "get zz", false},
  };
  for (const Case& tc : cases) {
    c.ftp.additions.words = tc.words;
    EXPECT_EQ(Type(tc.keys), tc.line) << tc.name;
  }
  // With "longnames" a name with blanks is completed in double quotes.
  std::ofstream("my file.txt") << "m";
  ASSERT_EQ(mkdir("my dir", 0755), 0);
  c.ftp.additions.longnames = true;
  EXPECT_EQ(Type("get my\t" "f\t\n"), "get \"my file.txt\" ");
  EXPECT_EQ(Type("get \"my d\t\n"), "get \"my dir/");
  EXPECT_EQ(Type("get alph\t\n"), "get alpha.txt ");  // no blank: no quotes
  c.ftp.additions.longnames = false;
  EXPECT_EQ(Type("get my\t" "f\t\n"), "get my f");  // without it a blank parts the names
  // No common part to add: the choices are listed, then the prompt and the line again.
  c.ftp.additions.words = false;
  EXPECT_EQ(Type("get alp\t" "h\t\n"), "get alpha.txt ");
  EXPECT_EQ(LastRows(3), "ftp>get alp\nalpha.txt   alpine.bin\nftp>get alpha.txt\n");
  EXPECT_EQ(Type("c\t\n"), "c");
  EXPECT_EQ(LastRows(3), "ftp>c\ncat   cd    cdup\nftp>c\n");
  EXPECT_GE(crt.Beeps(), 1);  // "get zz" had nothing
}

TEST_F(Editor, ALineLongerThanTheScreenWraps) {
  std::string word(100, 'x');
  EXPECT_EQ(Type("get " + word + "\x01" "\x04" "\x04" "\x04" "\x04" "put \n"), "put " + word);
  EXPECT_EQ(LastRows(2), "ftp>put " + word.substr(0, 72) + "\n" + word.substr(72) + "\n");
  // Shortened by more than a row: the row it left is empty again.
  c.ftp.history = {"cd " + word};
  EXPECT_EQ(Type(UP "\x15" "pwd\n"), "pwd");
  EXPECT_EQ(LastRows(1), "ftp>pwd\n");
}

}  // namespace
