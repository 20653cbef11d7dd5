/*
 * Sends a verb, with its argument if there is one, and waits for the reply.
 */
#include "ftp/ftp_session.h"

bool SendCommand(const Text& verb, const Text& argument, Text& reply) {
  Text line = argument.empty() ? verb : CutText(verb + " " + argument);
  SendLine(line, kNormalData, Ftp.control);
  return ReadReply(reply);
}
