#pragma once
// Listings shown on the console ("dir", "ls", "cat"), with the pager of "more".
#include "ftp/ftp_session.h"

void ShowListing(FtpClient& c, const Text& verb, const Text& argument);
