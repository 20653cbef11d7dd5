#include "platform/process/exit_report.h"

#include <cstdio>

namespace process {
namespace {

struct Failure {
  int code = kExitNormal;
  std::string line;
  bool written = false;
};

// Never destroyed: the report is written from the end of the program, after
// main's return, when statics may already be gone.
Failure& Recorded() {
  static Failure* failure = new Failure;
  return *failure;
}

}  // namespace

int RecordFailure(int code, const std::string& program, const std::string& subject,
                  const std::string& reason) {
  Failure& f = Recorded();
  f.code = code;
  f.line = program + ": " + (subject.empty() ? "" : subject + ": ") + reason;
  // What the user typed is shown, never obeyed by the terminal.
  for (char& c : f.line)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  f.line += "\n";
  f.written = false;
  return code;
}

int FailureCode(int otherwise) {
  return Recorded().line.empty() ? otherwise : Recorded().code;
}

void WriteFailureReport() {
  Failure& f = Recorded();
  if (f.line.empty() || f.written) return;
  f.written = true;
  std::fflush(stdout);
  std::fputs(f.line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace process
