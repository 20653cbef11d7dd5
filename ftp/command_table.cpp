/*
 * Turns the words typed at the prompt into actions through one table, where a word's place is also
 * its number. A line's first word goes through LookupCommand to a number, and RunCommand calls
 * that entry's function with the rest of the line. The function's bool travels back to the command
 * loop, where false ends the session. Most entries are thin: they send one FTP verb, flip a
 * setting in the session, or hand over to the transfer, listing and local commands. The "words"
 * setting only moves the end of the range that lookup and help cover.
 */
#include "ftp/command_table.h"

#include <algorithm>
#include <iterator>

#include "ftp/command_loop.h"
#include "ftp/control.h"
#include "ftp/listings.h"
#include "ftp/local_commands.h"
#include "ftp/modern_commands.h"
#include "ftp/multi_transfer.h"
#include "ftp/session.h"
#include "ftp/session_log.h"
#include "ftp/transfers.h"
#include "netlib/netconfig.h"

namespace {

// Flips the caller's flag in place before reporting it, so the printed state is the new one and
// the caller can test the flag afterwards, as ToggleDebug does.
void Toggle(FtpClient& c, bool& flag, const char* name) {
  flag = !flag;
  c.con.WriteLine(std::string(name) + (flag ? " on" : " off"));
}

// Both the reply and the result are dropped: ReadReply has already shown the reply in verbose mode
// and kept it in lastReply, and a lost connection is noticed by the command loop before its next
// prompt. An empty rest sends the verb alone, which "quote" uses to send its whole text as the
// verb.
void Send(FtpClient& c, const char* verb, const Text& rest) {
  Text reply;
  SendCommand(c, verb, rest, reply);
}

void Rename(FtpClient& c, const Text& rest) {
  // A copy, because SplitFirstWord takes the first word off the text it is given. The new name is
  // then the first word of what remains, and anything after it is ignored.
  Text names = rest;
  Text from = SplitFirstWord(names);
  Text to = FirstWord(names);
  Text reply;
  // RNTO only after RNFR's "350" (RFC 959): a refused source has nothing to rename.
  if (!SendCommand(c, "rnfr", from, reply)) return;
  // Only the first digit counts: "350 ..." gives 350 / 100 = 3 and goes on, "550 ..." gives 5 and
  // stops. The test is needed although SendCommand returned true, since that only means a reply
  // was read; "599 command timed out" also arrives here.
  Text code = reply;
  if (TakeLeadingInt(code) / 100 == 3) SendCommand(c, "rnto", to, reply);
}

// A command's action with the rest of its line; false ends the session.
using CommandAction = bool (*)(FtpClient& c, const Text& rest);

// Words are stored in lower case because the command loop lowers the typed word and the lookup
// compares exactly. The actions must capture nothing, or they would not convert to a plain
// function pointer.
struct Command {
  const char* word;
  CommandAction run;
};

// In this order: a word's number is its place, counted from 1.
constexpr Command kCommands[] = {
    {"dir", [](FtpClient& c, const Text& rest) { ShowListing(c, "list", rest); return true; }},
    {"ls", [](FtpClient& c, const Text& rest) { ShowListing(c, "nlst", rest); return true; }},
    {"cat", [](FtpClient& c, const Text& rest) { ShowListing(c, "retr", rest); return true; }},
    {"more", [](FtpClient& c, const Text&) { Toggle(c, c.ftp.more, "More"); return true; }},
    {"get", [](FtpClient& c, const Text& rest) {
       // GetFile needs somewhere to report an abort, but no further file follows here, so the
       // value is not used.
       bool aborted = false;
       GetFile(c, rest, aborted);
       return true;
     }},
    {"put", [](FtpClient& c, const Text& rest) {
       bool aborted = false;
       PutFile(c, rest, aborted);
       return true;
     }},
    {"mget", [](FtpClient& c, const Text& rest) { MultiGet(c, rest); return true; }},
    {"mput", [](FtpClient& c, const Text& rest) { MultiPut(c, rest); return true; }},
    {"asc", [](FtpClient& c, const Text&) { c.ftp.wantedType = false; return true; }},
    {"bin", [](FtpClient& c, const Text&) { c.ftp.wantedType = true; return true; }},
    {"cd", [](FtpClient& c, const Text& rest) { Send(c, "cwd", rest); return true; }},
    {"cdup", [](FtpClient& c, const Text& rest) { Send(c, "cdup", rest); return true; }},
    {"pwd", [](FtpClient& c, const Text& rest) { Send(c, "pwd", rest); return true; }},
    {"md", [](FtpClient& c, const Text& rest) { Send(c, "mkd", rest); return true; }},
    {"rd", [](FtpClient& c, const Text& rest) { Send(c, "rmd", rest); return true; }},
    {"del", [](FtpClient& c, const Text& rest) { Send(c, "dele", rest); return true; }},
    {"ren", [](FtpClient& c, const Text& rest) { Rename(c, rest); return true; }},
    {"abor", [](FtpClient& c, const Text& rest) { Send(c, "abor", rest); return true; }},
    // Pending replies are shown before every prompt anyway.
    {"reset", [](FtpClient&, const Text&) { return true; }},
    {"stat", [](FtpClient& c, const Text& rest) { Send(c, "stat", rest); return true; }},
    {"lcd", [](FtpClient& c, const Text& rest) { ChangeLocalDir(c, rest); return true; }},
    {"lmd", [](FtpClient& c, const Text& rest) { MakeLocalDir(c, rest); return true; }},
    {"ldir", [](FtpClient& c, const Text& rest) { ListLocalDir(c, rest); return true; }},
    {"site", [](FtpClient& c, const Text& rest) { Send(c, "site", rest); return true; }},
    {"quote", [](FtpClient& c, const Text& rest) { Send(c, rest.c_str(), ""); return true; }},
    {"user", [](FtpClient& c, const Text& rest) { return FtpLogin(c, rest); }},
    {"verbose", [](FtpClient& c, const Text&) {
       Toggle(c, c.ftp.verbose, "Verbose");
       return true;
     }},
    {"prompt", [](FtpClient& c, const Text&) { Toggle(c, c.ftp.prompt, "Prompt"); return true; }},
    {"debug", [](FtpClient& c, const Text&) { ToggleDebug(c); return true; }},
    {"help", [](FtpClient& c, const Text&) { ShowHelp(c); return true; }},
    {"log", [](FtpClient& c, const Text& rest) { SetLog(c, rest); return true; }},
    {"quit", [](FtpClient&, const Text&) { return false; }},
    {"@", [](FtpClient& c, const Text& rest) { StartCommandFile(c, rest); return true; }},
    {"!", [](FtpClient&, const Text&) { return true; }},
    // The "words" setting's, after the classic ones.
    {"binary", [](FtpClient& c, const Text&) { c.ftp.wantedType = true; return true; }},
    {"bye", [](FtpClient&, const Text&) { return false; }},
    {"passive", [](FtpClient& c, const Text&) { TogglePassive(c); return true; }},
    {"reget", [](FtpClient& c, const Text& rest) { ResumeFile(c, rest); return true; }},
    {"size", [](FtpClient& c, const Text& rest) { ShowRemoteSize(c, rest); return true; }},
};

constexpr uint16_t kCommandCount = uint16_t(std::size(kCommands));
// Must equal the place of "!", the last classic word. A classic word added to the table raises it
// by one, or the last of them would be found only with the "words" setting.
constexpr uint16_t kClassicCount = 34;

}  // namespace

// Gives 2 for "ls" either way, but 36 for "bye" only with withWords and 0 without. Abbreviations
// and an empty word match nothing and give 0.
uint16_t LookupCommand(const Text& word, bool withWords) {
  uint16_t last = withWords ? kCommandCount : kClassicCount;
  for (uint16_t n = 1; n <= last; ++n)
    if (word == kCommands[n - 1].word) return n;
  return 0;
}

Text NthCommandWord(uint16_t n, bool withWords) {
  uint16_t last = withWords ? kCommandCount : kClassicCount;
  return n == 0 || n > last ? Text() : Text(kCommands[n - 1].word);
}

// Checks against the whole table, not the "words" setting, which was applied when the number was
// looked up. An unknown command returns true, so a typing error does not end the session.
bool RunCommand(FtpClient& c, uint16_t n, const Text& rest) {
  if (n == 0 || n > kCommandCount) {
    c.con.WriteLine("unknown command - type \"help\" for a list of commands");
    return true;
  }
  return kCommands[n - 1].run(c, rest);
}

void ShowHelp(FtpClient& c) {
  console::Console& con = c.con;
  uint16_t last = c.ftp.additions.words ? kCommandCount : kClassicCount;
  for (uint16_t n = 1; n <= last; ++n) {
    Text word = kCommands[n - 1].word;
    // Pads to columns of 10, so "dir" gets 7 blanks; the maximum keeps resize from cutting a
    // longer word.
    word.resize(std::max<std::size_t>(word.size(), 10), ' ');
    con.Write(word);
  }
  con.WriteLine();
}

void ToggleDebug(FtpClient& c) {
  Toggle(c, c.ftp.debug, "Debug");
  // The two masks are 16-bit complements: 0x0001 becomes 0x00E9 when switched on and 0x0001 again
  // when switched off. The other low bits keep their values.
  if (c.ftp.debug)
    NetConfig.debugFlags |= 0xE8;
  else
    NetConfig.debugFlags &= 0xFF17;
}
