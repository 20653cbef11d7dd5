#pragma once
// The command words of the "words" setting that are more than another name for an
// old one: "passive", "reget" and "size".
#include "ftp/ftp_session.h"

void TogglePassive(FtpClient& c);
// "reget REMOTE [LOCAL]": the get resumed from the local file's size.
void ResumeFile(FtpClient& c, const Text& argument);
// "size FILE": the server's size of the file in the wanted type (RFC 3659).
void ShowRemoteSize(FtpClient& c, const Text& argument);
