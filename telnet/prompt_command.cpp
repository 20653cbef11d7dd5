/*
 * Turns one line typed at the local prompt into a PromptCommand. The line is split into at most
 * two words; the first is looked up among the commands and, for send, the second among its
 * arguments, by the same prefix lookup. The result carries an action, with the bytes for the host
 * when it is send, or an error text; sending and printing are left to the caller.
 */
#include "telnet/prompt_command.h"

#include <array>
#include <string_view>

namespace {

constexpr uint8_t kIacByte = 255;

struct Word {
  std::string_view name;
  int value;
};

constexpr std::array<Word, 7> kCommands{{{"close", int(PromptAction::kClose)},
                                         {"continue", int(PromptAction::kContinue)},
                                         {"help", int(PromptAction::kHelp)},
                                         {"?", int(PromptAction::kHelp)},
                                         {"quit", int(PromptAction::kQuit)},
                                         {"send", int(PromptAction::kSend)},
                                         {"status", int(PromptAction::kStatus)}}};

// The value is the command byte to follow the IAC; -1 marks escape, which has no fixed byte
// because the key comes from the caller.
constexpr std::array<Word, 7> kSendWords{{{"brk", kCommandBrk},
                                          {"ip", kCommandIp},
                                          {"ao", kCommandAo},
                                          {"ayt", kCommandAyt},
                                          {"eof", kCommandEof},
                                          {"susp", kCommandSusp},
                                          {"escape", -1}}};

// Kept in step with kSendWords by hand: the error messages quote this list, while the lookup uses
// the table.
constexpr char kSendList[] = "brk ip ao ayt eof susp escape";

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The line's words, at most `room` of them and a sign that more followed.
int SplitWords(const Text& line, std::string_view* words, int room) {
  int n = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && Blank(line[i])) ++i;
    // Blanks at the end make no word; an empty one would match the start of every entry.
    if (i == line.size()) break;
    std::size_t start = i;
    while (i < line.size() && !Blank(line[i])) ++i;
    if (n == room) return room + 1;
    // The words are views into line, which must outlive them.
    words[n++] = std::string_view(line).substr(start, i - start);
  }
  return n;
}

// The word's entry: itself, or the only one that starts with it. -1 none, -2 several.
template <std::size_t N>
int Match(std::string_view typed, const std::array<Word, N>& table, Text& candidates) {
  Text lower = LowerCase(Text(typed));
  int found = -1;
  for (std::size_t i = 0; i < N; ++i) {
    // A full name wins at once, whatever prefix hits came before it.
    if (table[i].name == lower) return int(i);
    if (table[i].name.starts_with(lower)) {
      if (!candidates.empty()) candidates += ", ";
      candidates += table[i].name;
      // For e among the send words, eof sets found to 4, then escape turns it to -2; a further hit
      // keeps -2.
      found = found == -1 ? int(i) : -2;
    }
  }
  return found;
}

PromptCommand Error(Text message) { return {PromptAction::kError, {}, CutText(message)}; }

}  // namespace

PromptCommand ParsePromptCommand(const Text& line, uint8_t escapeKey) {
  std::string_view words[2];
  int n = SplitWords(line, words, 2);
  // Also keeps words[0], still unset here, from being looked up.
  if (n == 0) return {PromptAction::kContinue, {}, {}};
  Text candidates;
  int i = Match(words[0], kCommands, candidates);
  if (i == -1) return Error("unknown command: " + Text(words[0]) + " (help lists them)");
  if (i == -2) return Error("ambiguous: " + Text(words[0]) + " (" + candidates + ")");
  auto action = PromptAction(kCommands[std::size_t(i)].value);
  if (action != PromptAction::kSend) {
    if (n > 1) return Error(Text(kCommands[std::size_t(i)].name) + " takes nothing after it");
    return {action, {}, {}};
  }
  if (n == 1) return Error(Text("send what? ") + kSendList);
  if (n > 2) return Error(Text("send takes one of ") + kSendList);
  // The first lookup may have left a name: without this, "se e" would report (send, eof, escape).
  candidates.clear();
  int k = Match(words[1], kSendWords, candidates);
  if (k == -1) return Error("send what? " + Text(words[1]) + " is none of " + kSendList);
  if (k == -2) return Error("ambiguous: " + Text(words[1]) + " (" + candidates + ")");
  int value = kSendWords[std::size_t(k)].value;
  PromptCommand command{PromptAction::kSend, {}, {}};
  if (value >= 0) {
    command.bytes = {char(kIacByte), char(value)};
  } else {
    // A 255 goes out twice, since a single one would start a Telnet command; key 29 goes out once.
    command.bytes = Text(escapeKey == kIacByte ? 2 : 1, char(escapeKey));
  }
  return command;
}

Text PromptHelp() {
  return "close      close the connection and end, as when the host closes\r\n"
         "quit       end at once, the connection aborted (exit code 255)\r\n"
         "status     the host, the time connected, the bytes each way, the options\r\n"
         "send WHAT  send brk, ip, ao, ayt, eof or susp as a Telnet command,\r\n"
         "           or escape: the escape key itself\r\n"
         "continue   back to the session (so does an empty line)\r\n"
         "help, ?    this list\r\n";
}
