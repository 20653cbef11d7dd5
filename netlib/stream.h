#pragma once
// TCP connections: connect with a limit, listen and accept, the receive buffer
// with line reading, sending texts and lines, the abortive close.
#include <cstdint>
#include <vector>

#include "netlib/address.h"
#include "netlib/net_address.h"
#include "netlib/netsocket.h"
#include "netlib/text.h"

bool ConnectStream(IpAddress remoteAddr, uint16_t localPort, uint16_t remotePort, bool listen,
                   NetSocket& sock, const NetOptions& options);
// Either family: the socket opens in the family of `remote`.
bool ConnectStream(const NetAddress& remote, uint16_t localPort, uint16_t remotePort,
                   bool listen, NetSocket& sock, const NetOptions& options);
// Each address in turn until one connects (each with the connect's own limit); on failure
// the record holds the last attempt's error. An empty list is address 0.
bool ConnectStreamToAny(const std::vector<NetAddress>& addresses, uint16_t localPort,
                        uint16_t remotePort, NetSocket& sock, const NetOptions& options);
void PollConnect(NetSocket& sock);
bool IsConnected(NetSocket& sock);
bool IsFinished(NetSocket& sock);
bool AcceptConnection(uint16_t waitSeconds, NetSocket& sock);
void AbortSocket(NetSocket& sock);
uint16_t LocalPort(const NetSocket& sock);
void ReceiveBytes(uint8_t* buffer, uint16_t length, uint16_t& got, NetSocket& sock);
uint16_t PendingBytes(NetSocket& sock);
void TakePending(Text& text, NetSocket& sock);
bool ReadLine(Text& line, uint8_t maxLen, uint16_t waitSeconds, bool& complete, NetSocket& sock);
void SendBytesFlags(const uint8_t* buffer, uint16_t length, uint16_t& sent, uint8_t flags,
                    NetSocket& sock);
uint16_t SendText(const Text& text, uint8_t flags, NetSocket& sock);
void SendLine(const Text& text, uint8_t flags, NetSocket& sock);
