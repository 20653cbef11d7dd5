#pragma once
// The program-wide state of the FTP client and the operations of its control
// connection: keyboard polling, the line editor, the log writers, commands and
// replies, the login and the life of the session.
#include <cstdint>

#include "netlib/netlib.h"
#include "platform/dos/files.h"

struct FtpSession {
  NetSocket control;
  NetSocket data;
  Text hostText;
  Text defaultUser;
  IpAddress serverAddress = 0;
  uint16_t serverPort = 21;
  bool verbose = true;
  bool debug = false;
  bool prompt = true;
  bool more = false;
  bool userBreak = false;
  Text typeAhead;
  bool logOpen = false;
  Text logName;
  dos::TextFile logFile;
  bool scriptActive = false;
  dos::TextFile scriptFile;
  bool currentType = false;  // false = ASCII, true = image
  bool wantedType = false;
  bool passive = false;  // setting "passive": the client opens the data connections
};

extern FtpSession Ftp;

constexpr uint8_t kKeyCtrlC = 3, kKeyBackspace = 8, kKeyEnter = 13, kKeyCtrlS = 19,
                  kKeyCtrlX = 24, kKeyEscape = 27;

// Keyboard (keyboard.cpp).
bool PollKeyboard();
bool BreakRequested();
uint8_t TakeKey();
bool EditLine(Text& text, bool echo);

// Console output (print_expanded.cpp).
void PrintExpanded(const Text& text);

// The session log (log_writers.cpp).
void LogLine(const Text& text);
void LogText(const Text& text);
void ShowAndLog(const Text& text);  // the text and a line end on the console and in the log

// The control connection (send_command.cpp, read_reply.cpp, control_state.cpp).
// Both checks run on every round of a wait, so neither yields: the round's
// own wait (a key test, a receive) is the one that may sleep.
bool ControlOpen();
bool BytesWaiting(NetSocket& sock);  // unread bytes in the record or the stack
// Whether the stack has data or an end for the socket (the receive that follows
// does not sleep: its yield waits for the same data).
bool ActOnReadable(NetSocket& sock);
bool SendCommand(const Text& verb, const Text& argument, Text& reply);
bool ReadReply(Text& reply);
bool ReplyContinues(const Text& line);

// Login (ftp_login.cpp).
Text AnonymousPassword(const Text& name);
bool FtpLogin(Text name);

// The session (run_session.cpp).
int RunFtpSession();
void FtpExitHandler();  // however the program ends: the connections reset, the socket session ended
void CloseGracefully(NetSocket& sock);  // graceful close; the record is closed afterwards
