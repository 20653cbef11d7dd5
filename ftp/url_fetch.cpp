#include "ftp/url_fetch.h"

#include "ftp/data_connection.h"
#include "ftp/listings.h"
#include "ftp/transfers.h"
#include "platform/process/exit_report.h"

int FetchUrl(FtpClient& c, const FtpUrl& url) {
  FtpSession& ftp = c.ftp;
  bool done = false;
  if (url.listing) {
    ShowListing(c, "list", url.path);
    Text code = ftp.lastReply;
    done = TakeLeadingInt(code) / 100 == 2;
  } else {
    // A file is fetched byte for byte, whatever it holds.
    bool aborted = false;
    done = SetType(c, true) &&
           GetNamedFile(c, url.path, url.path, false, LocalNameSource::Url, false, aborted);
  }
  if (done) return 0;
  // A transfer the server confirmed and that still failed: the local file's doing.
  Text code = ftp.lastReply;
  Text reason = !ftp.dataFailure.empty()          ? ftp.dataFailure
                : TakeLeadingInt(code) / 100 == 2 ? Text("the local file could not be written")
                                                  : ftp.lastReply;
  return process::RecordFailure(process::kExitTransferFailed, "ferrix",
                                "ftp://" + url.host + ":" + IntToText(url.port) + "/" + url.path,
                                reason);
}
