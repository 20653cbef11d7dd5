/*
 * Gathers the session's settings from the command line, an optional URL and ~/.netrc, then looks
 * up the host and hands the addresses to RunFtpSession. The login is settled by order: the second
 * parameter, then the URL, then -a, each overwriting the one before, and ~/.netrc last, only where
 * it agrees with them. An unusable URL or fingerprint ends the run before the socket session
 * starts.
 */
#include "ftp/startup.h"

#include <memory>
#include <optional>

#include "ftp/command_table.h"
#include "ftp/ftp_url.h"
#include "ftp/netrc.h"
#include "ftp/secure.h"
#include "ftp/session.h"
#include "netlib/address.h"
#include "netlib/failure.h"
#include "netlib/net_address.h"
#include "netlib/netconfig.h"
#include "netlib/settings.h"
#include "platform/console/exit_chain.h"
#include "platform/process/exit_report.h"

namespace {

constexpr char kBanner[] = "ferrix - interactive FTP client";

// A URL's user and password; anonymous when it names none.
void TakeUrlLogin(FtpSession& ftp, const FtpUrl& url) {
  if (!url.hasUser) {
    ftp.defaultUser = "anonymous";
    return;
  }
  ftp.defaultUser = url.user;
  // FtpLogin sends the given password only while the login name equals this one, so a different
  // name set later, as by -a, does not carry the URL's password with it.
  ftp.givenLogin = url.user;
  ftp.givenPassword = url.password;
  ftp.hasGivenPassword = url.hasPassword;
}

// ~/.netrc's login for the host, unless the command line named a user other than the
// one there; its password goes with that login only.
void TakeNetrcLogin(FtpClient& c, const Text& host, bool userGiven) {
  FtpSession& ftp = c.ftp;
  if (ftp.hasGivenPassword) return;  // the URL's own
  Text message;
  NetrcMatch match = LoadNetrc(host, message);
  if (!message.empty()) c.con.WriteLine(message);
  if (!match.found || !match.entry.hasLogin) return;
  if (!userGiven) ftp.defaultUser = match.entry.login;
  // With "bob" given and "amy" in the file nothing is taken; with "amy" given, the file's password
  // is used.
  if (ftp.defaultUser != match.entry.login) return;
  ftp.givenLogin = match.entry.login;
  ftp.givenPassword = match.entry.password;
  ftp.hasGivenPassword = match.entry.hasPassword;
}

}  // namespace

int RunFerrix(FtpClient& c) {
  console::Console& con = c.con;
  FtpSession& ftp = c.ftp;
  con.SetScreenSize(80, 750);
  ftp.additions = LoadFtpAdditions();
  Text host = PositionalParam(1);
  FtpUrl url;
  bool isUrl = IsFtpUrl(host);
  if (isUrl) {
    Text reason;
    if (!ParseFtpUrl(host, url, reason))
      return process::RecordFailure(process::kExitUsage, "ferrix", host, "not a usable URL: " + reason);
    // The port travels inside the host text; HostWithoutPort takes it off again for ~/.netrc and
    // TLS.
    host = url.host + ":" + IntToText(url.port);
  }
  if (host.empty()) {
    con.Write("Host : ");
    ftp.hostText = CutText(con.ReadLine());
  }
  if (SettingValue("bios") != NotFound) con.RedirectTextOutput();
  ftp.passive = SettingValue("passive") != NotFound;
  con.WriteLine(kBanner);
  con.SetBreak(false);
  ftp.userBreak = false;
  // When host is empty, the answer to the prompt already stands in hostText and must not be
  // overwritten.
  if (!host.empty()) ftp.hostText = host;
  if (!PositionalParam(2).empty()) ftp.defaultUser = PositionalParam(2);
  if (OptionValue("d") != NotFound) ToggleDebug(c);
  if (ftp.additions.binary) ftp.wantedType = true;
  if (isUrl) TakeUrlLogin(ftp, url);
  bool anonymous = OptionValue("a") != NotFound;
  if (anonymous) ftp.defaultUser = "anonymous";
  // Neither -a nor a user name of the command line's own: ~/.netrc may name one.
  bool userGiven = !PositionalParam(2).empty() || (isUrl && url.hasUser);
  if (ftp.additions.netrc && !anonymous) TakeNetrcLogin(c, HostWithoutPort(ftp.hostText), userGiven);
  // A pinned certificate is a wish for TLS too.
  Text pinText = SettingValue("tls-fingerprint");
  std::optional<tls::Fingerprint> pin;
  if (pinText != NotFound) {
    tls::Fingerprint fp{};
    if (!tls::ParseFingerprint(pinText, fp))
      return process::RecordFailure(process::kExitUsage, "ferrix", "-tls-fingerprint=" + pinText,
                                    "not a fingerprint of the form SHA256:AB:CD:... (32 bytes)");
    pin = fp;
  }
  // A non-null client is what TlsWanted tests, so it must exist before RunFtpSession.
  if (ftp.additions.tls || pin || (isUrl && url.implicitTls))
    c.tls = std::make_unique<tls::Client>(tls::Trust{HostWithoutPort(ftp.hostText), pin});
  Text ipText = LoadNetConfig();
  if (!c.net.NetStartup(ipText)) return EndNoSession("ferrix");
  // Installed only after NetStartup succeeds, so a failed start does not run NetCleanup.
  console::ExitHandler atExit([&c] { FtpExitHandler(c); });
  if (ftp.hostText.empty()) {
    con.WriteLine("Please provide Host name");
    return EndHostUnknown("ferrix", ftp.hostText, 0);
  }
  ftp.serverPort = 21;
  std::vector<NetAddress> addresses = c.net.LookupHost(ftp.hostText, ftp.serverPort);
  if (addresses.empty()) {
    ftp.serverAddress = {};
    return EndHostUnknown("ferrix", ftp.hostText, c.net.LookupError());
  }
  return RunFtpSession(c, addresses, isUrl ? &url : nullptr);
}
