#pragma once
// The local "tollan>" prompt that the escape key opens with the setting escape=prompt:
// commands about the connection, drawn over the session's screen, which comes back
// as it was. Nothing goes to the host unless a command sends it.
#include "telnet/prompt_command.h"
#include "telnet/session.h"

// Returns kContinue (the screen put back), kClose or kQuit.
PromptAction RunLocalPrompt(TelnetClient& c);
// The status command's lines, each ending in CR LF.
Text StatusLines(const TelnetSession& s);
// The key as it is written in the escape setting (^], ^?, or the character).
Text KeyName(int key);
