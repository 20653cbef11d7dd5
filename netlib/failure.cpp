/*
 * Puts a failure into words and hands it to process::RecordFailure with a fixed exit code, whose
 * result goes back to the caller. The subject is the host text or an address with its port, and
 * the reason mostly comes from winsock::ErrorText.
 */
#include "netlib/failure.h"

#include <string>

#include "platform/process/exit_report.h"
#include "platform/sockets/error_text.h"
#include "platform/sockets/raw_right.h"

Text NetErrorText(int error) { return winsock::ErrorText(error); }

int EndNoSession(const char* program) {
  // With no host to name, the subject is empty and the line goes from the program name straight to
  // the reason.
  return process::RecordFailure(process::kExitNoSetUp, program, "",
                                "the socket session could not be started");
}

int EndHostUnknown(const char* program, const Text& hostText, uint16_t lookupError) {
  // Tested first, so an empty name is reported as such whatever lookupError holds, even 11001.
  if (hostText.empty())
    return process::RecordFailure(process::kExitUnknownHost, program, "", "no host name given");
  // A text read as a dotted quad is never looked up: its address is 0.
  std::string reason = lookupError >= 11001 ? winsock::ErrorText(lookupError) : "unknown host";
  // Error 11001 gives "Name or service not known"; 0, or any code below 11001, gives "unknown
  // host".
  return process::RecordFailure(process::kExitUnknownHost, program, hostText, reason);
}

int EndNoRawRight(const char* program, const Text& hostText) {
  return process::RecordFailure(process::kExitNoRawRight, program, hostText,
                                winsock::MissingRawRightReason());
}

int EndNoSocket(const char* program, const Text& hostText, uint16_t error) {
  return process::RecordFailure(process::kExitNoSetUp, program, hostText,
                                "no socket: " + winsock::ErrorText(error));
}

int EndNotConnected(const char* program, IpAddress address, uint16_t port, uint16_t error) {
  // Goes through the NetAddress form, so both families get their text from one place.
  return EndNotConnected(program, Ipv4Host(address), port, error);
}

int EndNotConnected(const char* program, const NetAddress& address, uint16_t port,
                    uint16_t error) {
  return process::RecordFailure(process::kExitNoConnection, program,
                                NetAddressToHostPortText(address, port), winsock::ErrorText(error));
}

int EndConnectionLost(const char* program, IpAddress address, uint16_t port, uint16_t error) {
  return EndConnectionLost(program, Ipv4Host(address), port, error);
}

int EndConnectionLost(const char* program, const NetAddress& address, uint16_t port,
                      uint16_t error) {
  // 0 is no error to look up, so it gets words of its own.
  std::string reason = error == 0 ? "connection closed by the server"
                                  : "connection lost: " + winsock::ErrorText(error);
  return process::RecordFailure(process::kExitConnectionLost, program,
                                NetAddressToHostPortText(address, port), reason);
}
