#pragma once
// Data connections: the transfer type, opening one (active: the client listens and
// names its port; passive: the client connects where the server says), and the abort
// of a running transfer.
#include <cstdint>

#include "ftp/ftp_session.h"

bool SetType(FtpClient& c, bool image);
// The "port" argument: the address's four bytes, first byte first, and the port's two.
Text PortArgument(uint32_t localAddress, uint16_t port);
// The "eprt" argument (RFC 2428): |1|dotted quad|port| or |2|IPv6 address|port|.
Text EprtArgument(const NetAddress& localAddress, uint16_t port);
bool OpenDataPort(FtpClient& c);
// Passive mode: EPSV, else PASV, then a connection made by the client.
bool OpenPassiveData(FtpClient& c);
// Sends the transfer command; true once its 1xx reply came and the data connection is up.
bool OpenTransfer(FtpClient& c, const Text& verb, const Text& argument);

// Telnet IP and Synch with an urgent "abor", the data drained, the data connection
// closed, and the replies read: the first (a Ctrl+C that caused the abort ends no wait
// of it), then a second (RFC 959: the transfer's reply, then the abort's) unless the
// first was the abort's "225"; the first reply's result.
bool AbortTransfer(FtpClient& c);
