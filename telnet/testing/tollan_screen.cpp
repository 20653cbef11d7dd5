// What tollan's console shows for the bytes a host sends, for the end-to-end
// tests that compare it with a real terminal: the bytes on standard input run
// through the session onto the console's screen model, and out comes the part
// of the screen that a terminal of the last size given shows (the sizes before
// it are resizes after the bytes), one row a line, trailing blanks removed,
// then "cursor COLUMN ROW" on that terminal.
//   tollan_screen ROWSxCOLUMNS [ROWSxCOLUMNS...] < bytes
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/console/model_console.h"
#include "platform/console/screen_window.h"
#include "telnet/relay.h"
#include "telnet/testing/scripted_host.h"

namespace {

// A console without keys whose screen is followed as a terminal window follows it.
class WindowConsole final : public console::ModelConsole, console::Screen::Listener {
 public:
  explicit WindowConsole(console::ScreenWindow& window) : window_(window) { screen_.SetListener(this); }
  const console::Screen& ScreenModel() const { return screen_; }

  void Flush() override {}
  bool InputEnded() override { return true; }
  void ShowCursor(bool) override {}
  void SetKeySequences(bool) override {}
  void RedirectTextOutput() override {}

 private:
  void LeavingRow(int row) override { window_.Follow(row); }
  void FetchKeys() override {}
  bool WaitForKeys() override { return false; }
  void BeforeNewBuffer() override {}

  console::ScreenWindow& window_;
};

bool ParseSize(const char* text, int& rows, int& columns) {
  return std::sscanf(text, "%dx%d", &rows, &columns) == 2 && rows > 0 && columns > 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 0, columns = 0;
  if (argc < 2 || !ParseSize(argv[1], rows, columns)) {
    std::fprintf(stderr, "usage: tollan_screen ROWSxCOLUMNS [ROWSxCOLUMNS...] < bytes\n");
    return 2;
  }
  console::ScreenWindow window;
  window.SetSize(rows, columns, 1);
  WindowConsole crt(window);
  crt.SetBreak(false);
  FakeStreamNet net;
  TelnetSession s;
  ScriptedHost host(net, s.connection);
  TelnetClient client{crt, net, s};
  host.HostSends(std::string(std::istreambuf_iterator<char>(std::cin), {}));
  host.HostCloses();
  RelayUntilEnd(client);

  const console::Screen& screen = crt.ScreenModel();
  int cursorRow = crt.WhereY(), cursorColumn = crt.WhereX();
  for (int i = 2; i < argc; ++i) {
    if (!ParseSize(argv[i], rows, columns)) return 2;
    window.SetSize(rows, columns, cursorRow);
  }
  window.Follow(cursorRow);
  int top = window.Top(), left = window.Left(cursorColumn);
  for (int row = top; row <= screen.VisibleRows() && row < top + rows; ++row) {
    std::string text;
    const console::Char* cells = screen.Row(row);
    for (int x = left; x < screen.Columns() && x < left + columns; ++x) {
      console::AppendUtf8(console::TerminalWidth(cells[x]) == 1 ? cells[x] : console::kReplacement, text);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::printf("%s\n", text.c_str());
  }
  std::printf("cursor %d %d\n", cursorColumn - left, cursorRow - top + 1);
  return 0;
}
