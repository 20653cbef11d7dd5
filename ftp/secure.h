#pragma once
// FTP over TLS (RFC 4217), with the setting "tls" or an ftps:// URL: the control
// connection protected by AUTH TLS after the greeting (or from its first byte, for
// implicit TLS), the data connections by PBSZ 0 and PROT P and a TLS handshake of
// their own that resumes the control connection's session.
#include "ftp/ftp_session.h"

// Whether the session speaks TLS; the client is made on first use.
bool TlsWanted(const FtpClient& c);
// After the greeting (explicit) or the connect (implicit): the control connection's
// handshake. False when the session must end: the failure is recorded (exit code
// 8), with the reason, and no password has gone out.
bool SecureControl(FtpClient& c, bool implicit);
// Before the first data connection: PBSZ 0 and PROT P; false when the server
// refuses protected data (nothing is then sent or received in the clear).
bool ProtectData(FtpClient& c);
// The data connection's handshake, once the transfer command's 1xx reply has come;
// false (said why, the connection closed) when it fails or the user breaks it off.
bool SecureData(FtpClient& c);
