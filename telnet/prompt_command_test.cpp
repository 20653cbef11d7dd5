/*
 * Runs ParsePromptCommand on a table of typed lines and compares the action, the bytes for the
 * host and the start of the error text. Two tests outside the table cover what it leaves fixed:
 * other escape keys, and a line long enough for its error text to need cutting.
 */
#include "telnet/prompt_command.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
  std::string line;
  PromptAction action;
  std::string bytes;    // kSend
  std::string message;  // kError: how it starts
};

// GoogleTest prints a failing case with this, so the typed line shows in place of the struct's raw
// bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class PromptLines : public testing::TestWithParam<LineCase> {};

TEST_P(PromptLines, Parse) {
  const LineCase& c = GetParam();
  // 29 is Ctrl+], the 0x1d that the send escape cases expect back.
  PromptCommand command = ParsePromptCommand(c.line, 29);
  EXPECT_EQ(command.action, c.action);
  EXPECT_EQ(command.bytes, c.bytes);
  EXPECT_TRUE(command.message.starts_with(c.message)) << command.message;
  // Any text starts with an empty one, so the check above would let an unwanted message pass; this
  // one does not.
  EXPECT_EQ(c.message.empty(), command.message.empty()) << command.message;
}

const std::string kIac = "\xff";
using A = PromptAction;

// "closed" is unknown because a typed word must be the start of a name, not the reverse; send
// followed by blanks counts as send alone.
INSTANTIATE_TEST_SUITE_P(
    Commands, PromptLines,
    testing::Values(
        LineCase{"", A::kContinue, "", ""}, LineCase{"  \t ", A::kContinue, "", ""},
        LineCase{"continue", A::kContinue, "", ""}, LineCase{"co", A::kContinue, "", ""},
        LineCase{"close", A::kClose, "", ""}, LineCase{"CL", A::kClose, "", ""},
        LineCase{"quit", A::kQuit, "", ""}, LineCase{" q ", A::kQuit, "", ""},
        LineCase{"status", A::kStatus, "", ""}, LineCase{"st", A::kStatus, "", ""},
        LineCase{"help", A::kHelp, "", ""}, LineCase{"?", A::kHelp, "", ""},
        LineCase{"h", A::kHelp, "", ""},
        // Every send argument: the exact bytes.
        LineCase{"send brk", A::kSend, kIac + "\xf3", ""},
        LineCase{"send ip", A::kSend, kIac + "\xf4", ""},
        LineCase{"send ao", A::kSend, kIac + "\xf5", ""},
        LineCase{"send ayt", A::kSend, kIac + "\xf6", ""},
        LineCase{"send eof", A::kSend, kIac + "\xec", ""},
        LineCase{"send susp", A::kSend, kIac + "\xed", ""},
        LineCase{"send escape", A::kSend, "\x1d", ""},
        LineCase{"se\tAyT", A::kSend, kIac + "\xf6", ""},
        LineCase{"send es", A::kSend, "\x1d", ""}, LineCase{"send b", A::kSend, kIac + "\xf3", ""},
        // Lines that are no command.
        LineCase{"c", A::kError, "", "ambiguous: c (close, continue)"},
        LineCase{"s", A::kError, "", "ambiguous: s (send, status)"},
        LineCase{"closed", A::kError, "", "unknown command: closed"},
        LineCase{"x", A::kError, "", "unknown command: x"},
        LineCase{"status now", A::kError, "", "status takes nothing after it"},
        LineCase{"send", A::kError, "", "send what?"},
        LineCase{"send e", A::kError, "", "ambiguous: e (eof, escape)"},
        LineCase{"send nop", A::kError, "", "send what? nop"},
        LineCase{"send ip ao", A::kError, "", "send takes one of"},
        LineCase{"send  ", A::kError, "", "send what?"}));

TEST(PromptLines, SendEscapeSendsTheKeyInUseAndDoublesAnIac) {
  EXPECT_EQ(ParsePromptCommand("send escape", 1).bytes, "\x01");
  EXPECT_EQ(ParsePromptCommand("send escape", 255).bytes, kIac + kIac);
}

TEST(PromptLines, AMessageStaysAShortText) {
  // The typed word alone has 255 characters; with the 17 before it and the 18 after it the message
  // would reach 290.
  PromptCommand command = ParsePromptCommand(std::string(255, 'x'), 29);
  EXPECT_EQ(command.action, A::kError);
  EXPECT_LE(command.message.size(), kMaxTextLength);
}

}  // namespace
