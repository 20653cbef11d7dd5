// A small program on the console for the console's own end-to-end tests:
// asks for a name, then shows the code of every key until "q".
//   -nobreak  Ctrl+C is a key      -seq   cursor keys as sequences
//   -tall     an 80 x 750 buffer   -bios  text output redirected
//   -code N   the exit code the exit handler sets
//   -cat FILE writes the file in pieces as a terminal client would, then "END"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/console.h"
#include "platform/console/exit_chain.h"

namespace {

int handlerCode = -1;

void ProbeExit() {
  if (handlerCode >= 0) console::ExitCode = handlerCode;
  console::Crt().WriteLine("exit handler");
}

// The file in 1024-byte pieces with a key test between them.
void Cat(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return;
  char piece[1024];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) {
    console::Crt().Write(std::string_view(piece, n));
    console::Crt().KeyPressed();
  }
  std::fclose(f);
  console::Crt().WriteLine("END");
}

}  // namespace

int main(int argc, char** argv) {
  using console::Crt;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-nobreak")) Crt().SetBreak(false);
    if (!std::strcmp(argv[i], "-seq")) Crt().SetKeySequences(true);
    if (!std::strcmp(argv[i], "-tall")) Crt().SetScreenSize(80, 750);
    if (!std::strcmp(argv[i], "-bios")) Crt().RedirectTextOutput();
    if (!std::strcmp(argv[i], "-code") && i + 1 < argc) handlerCode = std::atoi(argv[++i]);
    if (!std::strcmp(argv[i], "-cat") && i + 1 < argc) {
      Cat(argv[++i]);
      return 0;
    }
  }
  console::ExitHandler atExit(ProbeExit);
  Crt().WriteLine("console probe");
  Crt().Write("name : ");
  std::string name = Crt().ReadLine();
  Crt().WriteLine("hello " + name);
  for (;;) {
    if (Crt().InputEnded()) {
      Crt().WriteLine("input ended");
      return 0;
    }
    if (!Crt().KeyPressed()) continue;
    uint8_t key = Crt().ReadKey();
    if (key == 'q') break;
    Crt().Write("key " + std::to_string(key) + " at " + std::to_string(Crt().WhereX()) + "," +
                std::to_string(Crt().WhereY()));
    Crt().WriteLine();
  }
  Crt().Write("bye");
  return 0;
}
