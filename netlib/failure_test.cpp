/*
 * Runs a table of failures through the exit report and compares the returned code, the recorded
 * code and the exact text on standard error. The rows share the process's one record, so a row
 * passes only if nothing of the row before it shows.
 */
#include "netlib/failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/process/exit_report.h"
#include "platform/sockets/winsock.h"

namespace {

// Each failure's exit code and its one line on standard error, with the reason in words.
TEST(Failure, EachEndHasItsCodeAndItsReason) {
  const struct {
    const char* what;
    // A callable, so that the failure is recorded inside the loop, just before its own report is
    // written, and not while the table is built.
    std::function<int()> end;
    int code;
    const char* line;
  } cases[] = {
      {"no socket", [] { return EndNoSocket("knockle", "host.test", winsock::WSAEMFILE); }, 5,
       "knockle: host.test: no socket: Too many open files\n"},
      {"no session", [] { return EndNoSession("waystep"); }, 5,
       "waystep: the socket session could not be started\n"},
      {"host not found", [] { return EndHostUnknown("tollan", "nosuch.test", 11001); }, 1,
       "tollan: nosuch.test: Name or service not known\n"},
      {"lookup to try again", [] { return EndHostUnknown("ferrix", "slow.test", 11002); }, 1,
       "ferrix: slow.test: Temporary failure in name resolution\n"},
      {"lookup failed for good", [] { return EndHostUnknown("ferrix", "bad.test", 11003); }, 1,
       "ferrix: bad.test: Non-recoverable failure in name resolution\n"},
      {"never looked up", [] { return EndHostUnknown("knockle", "300.1.1.1", 0); }, 1,
       "knockle: 300.1.1.1: unknown host\n"},
      {"no name", [] { return EndHostUnknown("knockle", "", 11001); }, 1,
       "knockle: no host name given\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.end(), c.code) << c.what;
    // Passing 0 shows that the recorded failure decides the code even when the program would
    // otherwise end with success.
    EXPECT_EQ(process::FailureCode(0), c.code) << c.what;
    // Capture has to start before the report is written.
    testing::internal::CaptureStderr();
    process::WriteFailureReport();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.what;
  }
}

}  // namespace
