#pragma once
// The command line of the local prompt the escape key opens (setting escape=prompt).
#include <cstdint>

#include "netlib/text.h"

enum class PromptAction { kContinue, kClose, kQuit, kStatus, kSend, kHelp, kError };

struct PromptCommand {
  PromptAction action = PromptAction::kError;
  Text bytes;    // kSend: what goes to the host, exactly
  Text message;  // kError: why the line is no command
};

// Telnet commands that `send` names (RFC 854; EOF and SUSP from RFC 1184).
constexpr uint8_t kCommandEof = 236, kCommandSusp = 237, kCommandBrk = 243, kCommandIp = 244,
                  kCommandAo = 245, kCommandAyt = 246;

// One typed line: a command word, in any case, or the start of only one (st, cl, q), and
// send's one argument likewise; an empty line is continue. `escapeKey` is what
// `send escape` sends (an IAC doubled).
PromptCommand ParsePromptCommand(const Text& line, uint8_t escapeKey);

// The lines help shows, each ending in CR LF.
Text PromptHelp();
