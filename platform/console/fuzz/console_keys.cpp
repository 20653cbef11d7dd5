// The key decoders on arbitrary terminal and pipe bytes, and the character rules
// on the characters they and the screen assemble.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "platform/console/charset.h"
#include "platform/console/key_decoder.h"
#include "tests/fuzz/check.h"

namespace {

// A decoded character that reaches a cell must never act on a terminal.
void CheckShowable(console::Char c) {
  console::Char shown = console::Showable(c);
  FuzzCheck(shown >= 0x20 && shown != 0x7F && !(shown >= 0x80 && shown < 0xA0));
  FuzzCheck(shown <= 0x10FFFF && !(shown >= 0xD800 && shown < 0xE000));
  int width = console::TerminalWidth(shown);
  FuzzCheck(width >= 0 && width <= 2);
  std::string utf8;
  console::AppendUtf8(shown, utf8);
  FuzzCheck(!utf8.empty() && utf8.size() <= 4);
  for (unsigned char b : utf8) FuzzCheck(b >= 0x20 && b != 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  console::TerminalKeyDecoder terminal;
  terminal.SetEraseByte(in.ConsumeBool() ? 127 : 8);
  terminal.SetSequences(in.ConsumeBool());
  console::StreamKeyDecoder stream;
  console::Utf8Assembler utf8;
  std::u32string chars;
  int64_t now = 0;
  std::string keys;
  while (in.remaining_bytes() > 0) {
    // Each chunk arrives after a pause of 0 to 63 ms, so lone Escapes time out too.
    now += in.ConsumeIntegralInRange<int64_t>(0, 63);
    std::string chunk = in.ConsumeRandomLengthString(64);
    std::size_t before = keys.size();
    terminal.Feed(chunk, now, keys);
    int64_t left = terminal.MsUntilTimeout(now);
    FuzzCheck(left >= -1 && left <= console::TerminalKeyDecoder::kEscapeTimeoutMs);
    if (in.ConsumeBool()) terminal.Tick(now + console::TerminalKeyDecoder::kEscapeTimeoutMs, keys);
    FuzzCheck(keys.size() >= before);
    std::string streamKeys;
    stream.Feed(chunk, streamKeys);
    FuzzCheck(streamKeys.size() <= chunk.size() && streamKeys.find('\n') == std::string::npos);
    for (unsigned char b : chunk) {
      if (b >= 0x80) {
        utf8.Feed(b, chars);
      } else {
        utf8.Drain(chars);
        chars.push_back(b);
      }
    }
  }
  utf8.Drain(chars);
  FuzzCheck(!utf8.Pending());
  for (console::Char c : chars) CheckShowable(c);
  return 0;
}
