#include "ftp/command_table.h"

#include "ftp/command_loop.h"
#include <algorithm>
#include <iterator>

#include "ftp/ftp_session.h"
#include "ftp/listings.h"
#include "ftp/local_commands.h"
#include "ftp/transfers.h"
#include "platform/console/console.h"

namespace {

void Toggle(bool& flag, const char* name) {
  flag = !flag;
  console::Crt().WriteLine(std::string(name) + (flag ? " on" : " off"));
}

void Send(const char* verb, const Text& rest) {
  Text reply;
  SendCommand(verb, rest, reply);
}

void Rename(const Text& rest) {
  Text names = rest;
  Text from = SplitFirstWord(names);
  Text to = FirstWord(names);
  Text reply;
  if (SendCommand("rnfr", from, reply)) SendCommand("rnto", to, reply);
}

// A command's action with the rest of its line; false ends the session.
using CommandAction = bool (*)(const Text& rest);

struct Command {
  const char* word;
  CommandAction run;
};

// In this order: a word's number is its place, counted from 1.
constexpr Command kCommands[] = {
    {"dir", [](const Text& rest) { ShowListing("list", rest); return true; }},
    {"ls", [](const Text& rest) { ShowListing("nlst", rest); return true; }},
    {"cat", [](const Text& rest) { ShowListing("retr", rest); return true; }},
    {"more", [](const Text&) { Toggle(Ftp.more, "More"); return true; }},
    {"get", [](const Text& rest) { bool aborted; GetFile(rest, aborted); return true; }},
    {"put", [](const Text& rest) { bool aborted; PutFile(rest, aborted); return true; }},
    {"mget", [](const Text& rest) { MultiGet(rest); return true; }},
    {"mput", [](const Text& rest) { MultiPut(rest); return true; }},
    {"asc", [](const Text&) { Ftp.wantedType = false; return true; }},
    {"bin", [](const Text&) { Ftp.wantedType = true; return true; }},
    {"cd", [](const Text& rest) { Send("cwd", rest); return true; }},
    {"cdup", [](const Text& rest) { Send("cdup", rest); return true; }},
    {"pwd", [](const Text& rest) { Send("pwd", rest); return true; }},
    {"md", [](const Text& rest) { Send("mkd", rest); return true; }},
    {"rd", [](const Text& rest) { Send("rmd", rest); return true; }},
    {"del", [](const Text& rest) { Send("dele", rest); return true; }},
    {"ren", [](const Text& rest) { Rename(rest); return true; }},
    {"abor", [](const Text& rest) { Send("abor", rest); return true; }},
    // Pending replies are shown before every prompt anyway.
    {"reset", [](const Text&) { return true; }},
    {"stat", [](const Text& rest) { Send("stat", rest); return true; }},
    {"lcd", [](const Text& rest) { ChangeLocalDir(rest); return true; }},
    {"lmd", [](const Text& rest) { MakeLocalDir(rest); return true; }},
    {"ldir", [](const Text& rest) { ListLocalDir(rest); return true; }},
    {"site", [](const Text& rest) { Send("site", rest); return true; }},
    {"quote", [](const Text& rest) { Send(rest.c_str(), ""); return true; }},
    {"user", [](const Text& rest) { return FtpLogin(rest); }},
    {"verbose", [](const Text&) { Toggle(Ftp.verbose, "Verbose"); return true; }},
    {"prompt", [](const Text&) { Toggle(Ftp.prompt, "Prompt"); return true; }},
    {"debug", [](const Text&) { ToggleDebug(); return true; }},
    {"help", [](const Text&) { ShowHelp(); return true; }},
    {"log", [](const Text& rest) { SetLog(rest); return true; }},
    {"quit", [](const Text&) { return false; }},
    {"@", [](const Text& rest) { StartCommandFile(rest); return true; }},
    {"!", [](const Text&) { return true; }},
};

constexpr uint16_t kCommandCount = uint16_t(std::size(kCommands));

}  // namespace

uint16_t LookupCommand(const Text& word) {
  for (uint16_t n = 1; n <= kCommandCount; ++n)
    if (word == kCommands[n - 1].word) return n;
  return 0;
}

Text NthCommandWord(uint16_t n) {
  return n == 0 || n > kCommandCount ? Text() : Text(kCommands[n - 1].word);
}

bool RunCommand(uint16_t n, const Text& rest) {
  if (n == 0 || n > kCommandCount) {
    console::Crt().WriteLine("unknown command - type \"help\" for a list of commands");
    return true;
  }
  return kCommands[n - 1].run(rest);
}

void ShowHelp() {
  console::Console& con = console::Crt();
  for (const Command& command : kCommands) {
    Text word = command.word;
    word.resize(std::max<std::size_t>(word.size(), 10), ' ');
    con.Write(word);
  }
  con.WriteLine();
}

void ToggleDebug() {
  Toggle(Ftp.debug, "Debug");
  if (Ftp.debug)
    NetConfig.debugFlags |= 0xE8;
  else
    NetConfig.debugFlags &= 0xFF17;
}
