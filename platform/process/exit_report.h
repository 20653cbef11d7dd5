#pragma once
// How a program ends on a failure: the suite's exit codes, and the one line on standard
// error that says why, written once the screen is put back.
#include <string>

namespace process {

enum ExitCodes : int {
  kExitNormal = 0,
  kExitUnknownHost = 1,       // the host name could not be resolved
  kExitNoRawRight = 2,        // the raw ICMP socket was refused (no root, no cap_net_raw)
  kExitNoConnection = 3,      // could not connect: refused, unreachable, timed out
  kExitConnectionLost = 4,    // the connection was lost during the session
  kExitNoSetUp = 5,           // network, display or another resource could not be set up
  kExitLoginRefused = 6,      // ferrix: the server refused the login
  kExitTransferFailed = 7,    // ferrix: the file or listing of a URL was not transferred
  kExitNoTls = 8,             // ferrix: no TLS (refused, not trusted, failed); no password sent
  kExitUsage = 64,            // command line not understood
  kExitWindowClosed = 255,    // the console was closed under the program
};

// Records the failure the program ends with: "program: subject: reason" (no subject part
// when it is empty). The last one recorded is written; returns `code` for the caller's use.
int RecordFailure(int code, const std::string& program, const std::string& subject,
                  const std::string& reason);
// The code of the failure recorded, or `otherwise` when none was.
int FailureCode(int otherwise);
// Writes the recorded line to standard error, once; nothing when none was recorded.
void WriteFailureReport();

}  // namespace process
