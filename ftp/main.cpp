/*
 * Starts the FTP client. The command line, the usage text and the table of settings go to
 * StartProgram first, and its answer decides whether a session is run at all. If so, main joins
 * the real console and a live network layer with TLS into one FtpClient, and RunFerrix works on
 * that object until the session is over. Its result is handed to console::Halt.
 */
#include "ftp/ftp_session.h"
#include "ftp/startup.h"
#include "netlib/program_settings.h"
#include "netlib/secure_stream.h"
#include "platform/console/console.h"
#include "platform/console/exit_chain.h"

namespace {

// One string built from adjacent literals, so each line needs its own "\n". The first four entries
// of kSettings (a, d, bios, passive) carry no help of their own and are described here, while the
// entries that are spelled out there bring their option and description with them. A new setting
// of the short kind therefore needs a line in this text too. The exit codes are listed here by
// hand and must be kept in step with what the program returns.
constexpr char kUsage[] =
    "Usage: ferrix [HOST[:PORT] [USER]] [-a] [-d] [-bios] [-passive] [-key=value ...]\n"
    "       ferrix ftp://[USER[:PASSWORD]@]HOST[:PORT]/PATH [-key=value ...]\n"
    "       ferrix ftps://[USER[:PASSWORD]@]HOST[:PORT]/PATH [-key=value ...]\n"
    "       ferrix --help | --version\n"
    "An interactive FTP client: logs in on HOST and takes commands at the prompt \"ftp>\"\n"
    "(type help for the list). Without HOST it asks \"Host : \".\n"
    "\n"
    "  HOST     a name, a dotted quad or an IPv6 address, optionally with :PORT\n"
    "           (default 21; [::1]:2121 for an IPv6 address with a port)\n"
    "  USER     the user name (else it asks \"Username: \")\n"
    "  -a       log in as anonymous (the password is anonymous@ and this host's name)\n"
    "  -d       debug on at start\n"
    "  -bios    all output to standard output as plain lines (also the variable bios)\n"
    "  -passive passive mode, for a client behind a firewall or NAT: ferrix connects to\n"
    "           the port the server names (EPSV, else PASV), at the server's address\n"
    "           (also the variable passive)\n"
    "  ftp://... a URL: logs in (anonymous unless it names a user), fetches the file\n"
    "           into the current directory or lists a PATH ending in \"/\", and ends\n"
    "  ftps://... the same in TLS from the first byte (implicit TLS, port 990)\n"
    "\n"
    "Keys: Ctrl+C stops a reply wait, a transfer or a listing; Ctrl+S pauses until the\n"
    "next key; Backspace and Ctrl+X edit the line; Escape at the prompt ends the session.\n"
    "Exit codes: 0 session ended, 1 unknown host or none given, 3 could not connect,\n"
    "4 the connection to the server was lost, 5 the network could not be set up,\n"
    "6 the server refused the login (a URL, or -logincode), 7 a URL's file or listing\n"
    "was not transferred, 8 no TLS (refused, certificate not trusted, handshake failed;\n"
    "no password sent), 64 an option ferrix does not read or a URL it cannot use.\n";

// What ferrix reads beyond the network settings.
constexpr ProgramSetting kSettings[] = {
    {"a"},
    {"d"},
    {"bios"},
    {"passive"},
    {"binary", "-binary", "image type from the start: files arrive byte for byte"},
    {"textlines", "-textlines", "ASCII type gives local LF line ends (CR LF on the wire)"},
    {"longnames", "-longnames",
     "local names kept as given, not 8.3; \"quotes\" for blanks"},
    {"netrc", "-netrc", "login name and password for the host from ~/.netrc"},
    {"edit", "-edit",
     "history (Up/Down) and Tab completion at the prompt;\n"
     "Left/Right, Home/End, Ctrl+A/E/K/U/W as in readline"},
    {"words", "-words", "the command words binary, bye, passive, reget and size"},
    {"logincode", "-logincode", "a refused login ends ferrix with exit code 6"},
    kInet6Setting,
    {"tls", "-tls",
     "FTP over TLS (AUTH TLS): control and data connections\n"
     "protected, the certificate checked against the system's\n"
     "store and the host name; no password is sent without it\n"
     "(exit code 8)"},
    {"tls-fingerprint", "-tls-fingerprint=FP",
     "trust the one certificate whose SHA-256 is FP instead\n"
     "(SHA256:AB:CD:..., as openssl x509 -fingerprint -sha256\n"
     "prints it); TLS on too"},
};

}  // namespace

int main(int argc, char** argv) {
  // A code of 0 or more ends the program here with that exit code, before a network object or
  // client exists; a negative one means go on. So 0 counts as finished, not as permission to
  // continue.
  if (int code = StartProgram(argc, argv, "ferrix", kUsage, kSettings); code >= 0) return code;
  LiveTlsStreamNet net(kFerrixSockets);
  // Declared after net because it is built on it: locals are destroyed in reverse order, so the
  // network outlives the client.
  FtpClient client(console::Crt(), net);
  console::Halt(RunFerrix(client));
}
