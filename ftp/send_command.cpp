#include "ftp/ftp_session.h"
#include "platform/wait/wait.h"

bool SendCommand(const Text& verb, const Text& argument, Text& reply) {
  Text line = argument.empty() ? verb : CutText(verb + " " + argument);
  idle::NoteProgress();  // sending is acting, not waiting: no idle sleep before it
  SendLine(line, kNormalData, Ftp.control);
  return ReadReply(reply);
}
