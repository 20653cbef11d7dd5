/*
 * Starts the client and turns its outcome into the exit code. StartProgram sees the arguments
 * first, along with the usage text and the table of settings, and can finish the run by itself.
 * Otherwise main joins live sockets, a new session and the console into one TelnetClient, and
 * RunTollan does the rest with it.
 */
#include "netlib/program_settings.h"
#include "platform/console/console.h"
#include "platform/console/exit_chain.h"
#include "telnet/startup.h"

namespace {

// Adjacent literals join into one string, so each line needs its own \n. The option details here
// leave out -escape=prompt, which kSettings describes.
constexpr char kUsage[] =
    "Usage: tollan [HOST[:PORT] [PORT]] [-term[=TYPE]] [-escape[=KEY|prompt]]\n"
    "              [-key=value ...]\n"
    "       tollan --help | --version\n"
    "A Telnet client: relays the keyboard to HOST and shows its output on an 80 x 25\n"
    "screen. Without HOST it asks \"Host : \" (a second word on that line is the port).\n"
    "\n"
    "  HOST     a name, a dotted quad or an IPv6 address, optionally with :PORT\n"
    "           ([::1]:2323 for an IPv6 address with a port)\n"
    "  PORT     the Telnet port (default 23)\n"
    "  -term[=TYPE]   tell the host the terminal type TYPE (default tollan, the\n"
    "                 description in share/tollan/tollan.terminfo) and the size 80 x 25;\n"
    "                 from the command line only (the variable TERM names this terminal)\n"
    "  -escape[=KEY]  KEY, written ^] style (default Ctrl+]), ends the session at once,\n"
    "                 as closing the terminal does (also the variable escape)\n"
    "\n"
    "Keys: every key goes to the host, Ctrl+C included (but the -escape key); Backspace\n"
    "goes out as DEL and Ctrl+Backspace as BS, cursor keys as VT100 sequences. The\n"
    "session ends when the host closes the connection.\n"
    "Exit codes: 0 the host closed the session, 1 unknown host, 3 could not connect,\n"
    "5 the network could not be set up, 64 an option tollan does not read, 255 the\n"
    "terminal was closed or the escape key pressed.\n";

// What tollan reads beyond the network settings.
constexpr ProgramSetting kSettings[] = {
    {"term"},
    {"escape", "-escape=prompt",
     "the escape key opens a local tollan> prompt instead (close,\n"
     "quit, status, send brk|ip|ao|ayt|eof|susp|escape, help,\n"
     "continue); with -modern, -escape=KEY names the key for it"},
    kInet6Setting};

}  // namespace

int main(int argc, char** argv) {
  // A code of 0 or more is final and becomes the exit status; a negative one means carry on. The
  // sockets and session are created only after that is known.
  if (int code = StartProgram(argc, argv, "tollan", kUsage, kSettings); code >= 0) return code;
  LiveStreamNet net(kTollanSockets);
  TelnetSession session;
  TelnetClient client{console::Crt(), net, session};
  // The result of RunTollan goes to Halt instead of being returned from main.
  console::Halt(RunTollan(client));
}
