// A host's Telnet stream through the relay onto the screen, drawn by the real terminal
// renderer: whatever the host sends, the terminal gets no raw control or C1 byte and no
// cursor move off the screen, and the screen's own cursor stays on it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "platform/console/key_decoder.h"
#include "platform/console/model_console.h"
#include "platform/console/terminal_renderer.h"
#include "netlib/testing/fake_stream_net.h"
#include "telnet/testing/scripted_host.h"
#include "telnet/relay.h"
#include "telnet/session.h"
#include "tests/fuzz/check.h"

namespace {

// A console whose keys are scripted and whose screen goes through the terminal renderer.
class RenderedConsole final : public console::ModelConsole {
 public:
  RenderedConsole() : renderer_(screen_) { screen_.SetListener(&renderer_); }

  void PushKeys(std::string_view bytes) {
    std::string keys;
    decoder_.Feed(bytes, keys);
    AddKeys(keys);
  }

  // Draws what changed and checks the bytes the terminal would get.
  void Draw() {
    renderer_.Render();
    CheckTerminalBytes(renderer_.Take());
    FuzzCheck(WhereX() >= 1 && WhereX() <= ScreenColumns());
    FuzzCheck(WhereY() >= 1 && WhereY() <= ScreenRows());
  }
  void Finish() {
    renderer_.Finish();
    CheckTerminalBytes(renderer_.Take());
  }

  void Flush() override { Draw(); }
  bool InputEnded() override { return keyHead_ == keys_.size(); }
  void ShowCursor(bool visible) override { renderer_.SetCursorVisible(visible); }
  void SetKeySequences(bool) override {}
  void RedirectTextOutput() override {}

 private:
  void FetchKeys() override {}
  bool WaitForKeys() override { return false; }
  void BeforeNewBuffer() override { renderer_.Restart(); }

  // Printable UTF-8, CR, LF, BEL, and CSI sequences whose cursor positions are on the
  // terminal (25 x 80).
  static void CheckTerminalBytes(const std::string& out) {
    for (std::size_t i = 0; i < out.size();) {
      uint8_t b = uint8_t(out[i]);
      if (b == 0x1B) {
        FuzzCheck(i + 1 < out.size() && out[i + 1] == '[');
        std::size_t j = i + 2;
        while (j < out.size() && uint8_t(out[j]) >= 0x20 && uint8_t(out[j]) <= 0x3F) ++j;
        FuzzCheck(j < out.size() && uint8_t(out[j]) >= 0x40 && uint8_t(out[j]) <= 0x7E);
        if (out[j] == 'H') {
          std::string params = out.substr(i + 2, j - i - 2);
          int row = 1, column = 1;
          std::size_t semi = params.find(';');
          if (!params.empty()) row = std::atoi(params.c_str());
          if (semi != std::string::npos) column = std::atoi(params.c_str() + semi + 1);
          FuzzCheck(row >= 1 && row <= console::kVisibleRows && column >= 1 && column <= 80);
        }
        i = j + 1;
        continue;
      }
      if (b < 0x80) {
        FuzzCheck(b >= 0x20 ? b != 0x7F : b == '\r' || b == '\n' || b == '\a');
        ++i;
        continue;
      }
      // A whole UTF-8 sequence for a character that shows: no C1 code, no surrogate.
      int n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
      FuzzCheck(n > 0 && i + n <= out.size());
      char32_t c = b & (0x7F >> n);
      for (int k = 1; k < n; ++k) {
        uint8_t more = uint8_t(out[i + k]);
        FuzzCheck((more & 0xC0) == 0x80);
        c = (c << 6) | (more & 0x3F);
      }
      FuzzCheck(c >= 0xA0 && !(c >= 0xD800 && c < 0xE000) && c <= 0x10FFFF);
      i += n;
    }
  }

  console::TerminalRenderer renderer_;
  console::StreamKeyDecoder decoder_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  RenderedConsole crt;
  crt.SetBreak(false);
  TelnetSession s;
  FakeStreamNet net;
  ScriptedHost host(net, s.connection);
  // The host's bytes come in pieces whenever the client looks for more, now and then
  // with a key typed; the host closes when the input is used up.
  host.peer().onDrained = [&](FakeStreamPeer& peer) {
    crt.Draw();  // a frame of what the host sent so far
    if (in.remaining_bytes() == 0) return peer.Closes();
    if (in.ConsumeBool()) crt.PushKeys(in.ConsumeRandomLengthString(8));
    peer.Sends(in.ConsumeRandomLengthString(512));
  };
  TelnetClient client{crt, net, s};
  s.localEcho = in.ConsumeBool();
  RelayUntilEnd(client);
  crt.Draw();
  crt.Finish();
  return 0;
}
