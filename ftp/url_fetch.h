#pragma once
// A URL given as the host: once logged in, its file is fetched into the current
// directory, or its folder listed, and the session ends.
#include "ftp/ftp_session.h"
#include "ftp/ftp_url.h"

// The exit code: 0 when the transfer worked, else the code of a failed transfer.
int FetchUrl(FtpClient& c, const FtpUrl& url);
