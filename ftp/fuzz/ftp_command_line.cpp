// ferrix's prompt with the "edit" line editor on: keys (cursor sequences, history, Tab
// completion over the current folder, kill keys) become command lines, each looked up
// in the command table with or without the added words. A line stays a short text with
// no control character; a word found is the table's own, and an added word is found only
// with its setting; the history keeps only lines that were entered.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "ftp/command_table.h"
#include "ftp/ftp_session.h"
#include "ftp/line_editor.h"
#include "netlib/fuzz/loopback_pair.h"
#include "platform/console/testing/scripted_console.h"
#include "platform/wait/wait.h"
#include "tests/fuzz/check.h"

namespace {

bool Clean(const Text& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
  return text.size() <= kMaxTextLength;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  console::ScriptedConsole crt;
  crt.SetBreak(false);  // as at start-up: Ctrl+C is a key
  LiveStreamNet net(kFerrixSockets);
  FtpClient c(crt, net);
  LoopbackPair control(c.ftp.control);
  FuzzCheck(control.Open());
  FuzzedDataProvider in(data, size);
  c.ftp.additions.edit = true;
  c.ftp.additions.words = in.ConsumeBool();
  c.ftp.additions.longnames = in.ConsumeBool();  // quoted completions
  crt.PushKeys(in.ConsumeRemainingBytesAsString());
  crt.EndInput();
  // The scripted keys are all there at once: no round of the editor's waits may sleep
  // (the quiet control connection would never wake it).
  static const int busy = idle::AddPump([] { idle::Found(); });
  (void)busy;
  Text line;
  // Every line takes at least its Enter; the input's end answers as Escape.
  for (std::size_t lines = 0; EditCommandLine(c, line, "ftp>"); ++lines) {
    FuzzCheck(lines <= size);
    FuzzCheck(Clean(line));
    Text rest = line;
    Text word = LowerCase(SplitFirstWord(rest));
    uint16_t n = LookupCommand(word, c.ftp.additions.words);
    if (n != 0) FuzzCheck(NthCommandWord(n, c.ftp.additions.words) == word);
    FuzzCheck(LookupCommand(word) == 0 || LookupCommand(word) == n);
    if (n > 34) FuzzCheck(c.ftp.additions.words);
    FuzzCheck(line.empty() || c.ftp.history.back() == line);
  }
  for (const Text& entered : c.ftp.history) FuzzCheck(!entered.empty() && Clean(entered));
  return 0;
}
