#pragma once
// The control connection: the checks every wait makes on a connection, commands
// sent and the replies read, and closing a connection's record.
#include "ftp/ftp_session.h"
#include "netlib/deadline.h"

// These checks run on every round of a wait, so none yields: the round's own
// wait (a key test, a receive) is the one that may sleep.
bool ControlOpen(FtpClient& c);
bool BytesWaiting(FtpClient& c, NetSocket& sock);  // unread bytes in the record or the stack
// Whether the stack has data or an end for the socket (the receive that follows
// does not sleep: its yield waits for the same data).
bool ActOnReadable(FtpClient& c, NetSocket& sock);

bool SendCommand(FtpClient& c, const Text& verb, const Text& argument, Text& reply);
// One whole reply: its last line, or "500 connection lost" / "500 user break"
// (false), or "599 command timed out" for a line left unfinished (true).
bool ReadReply(FtpClient& c, Text& reply);
bool ReplyContinues(const Text& line);
// One line of a reply, its line end removed: Complete (also a line of 255 characters),
// TimedOut when its rest does not come within 60 s or the connection closes first, or
// Broken by the user (WaitEndedByUser with the reply wait's deadline `stalled`).
enum class ReplyLine { Complete, TimedOut, Broken };
ReplyLine ReadReplyLine(FtpClient& c, Text& line, TickTime stalled);

// The record is closed afterwards; one never opened is left as it is.
void CloseGracefully(FtpClient& c, NetSocket& sock);
void CloseAbortively(FtpClient& c, NetSocket& sock);
