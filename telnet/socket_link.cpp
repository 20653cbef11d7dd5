/*
 * Passes link calls on to netlib's stream functions.
 */
#include "telnet/socket_link.h"

#include "netlib/stream.h"

bool SocketLink::IsOpen() { return IsConnected(sock_); }
uint16_t SocketLink::Waiting() { return PendingBytes(sock_); }
void SocketLink::Take(Text& text) { TakePending(text, sock_); }
// Without the :: the name would find the member, which takes no argument.
bool SocketLink::IsFinished() { return ::IsFinished(sock_); }
void SocketLink::Send(const Text& text) { SendText(text, kNormalData, sock_); }
