#pragma once
// The failures a network program ends on, each recorded with its reason for the one
// line on standard error at the end (process::RecordFailure); each returns its exit code.
#include <cstdint>

#include "netlib/address.h"
#include "netlib/net_address.h"
#include "netlib/text.h"

int EndNoSession(const char* program);                                        // 5
int EndHostUnknown(const char* program, const Text& hostText, uint16_t lookupError);  // 1
int EndNoRawRight(const char* program, const Text& hostText);                  // 2
int EndNoSocket(const char* program, const Text& hostText, uint16_t error);   // 5
int EndNotConnected(const char* program, IpAddress address, uint16_t port, uint16_t error);  // 3
// The peer closed the connection (error 0) or the stack reported `error`.
int EndConnectionLost(const char* program, IpAddress address, uint16_t port, uint16_t error);  // 4
// Either family: an IPv6 address in brackets before the port ("[::1]:21").
int EndNotConnected(const char* program, const NetAddress& address, uint16_t port,
                    uint16_t error);
int EndConnectionLost(const char* program, const NetAddress& address, uint16_t port,
                      uint16_t error);
// The system's own words for a Windows Sockets error number.
Text NetErrorText(int error);
