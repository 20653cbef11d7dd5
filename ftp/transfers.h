#pragma once
// Data connections, active or passive, and single-file transfers.
#include <cstdint>

#include "netlib/text.h"

constexpr std::size_t kTransferBufferSize = 16384;
constexpr std::size_t kSendChunk = 512;
extern uint8_t TransferBuffer[kTransferBufferSize];

bool SetType(bool image);
bool OpenDataPort();
Text PortArgument(uint32_t localAddress, uint16_t port);
// Passive mode: EPSV, else PASV, then a connection made by the client.
bool OpenPassiveData();
// The data port a 229 (EPSV) or 227 (PASV) reply announces; false for any other reply.
bool EpsvPort(const Text& reply, uint16_t& port);
bool PasvPort(const Text& reply, uint16_t& port);
bool OpenTransfer(const Text& verb, const Text& argument);
bool AbortTransfer();
// After AbortTransfer has read one reply, the second (RFC 959: the transfer's reply,
// then the abort's), once it starts within the drain's limit; a Ctrl+C gives it up.
void ReadSecondAbortReply();

Text ProgressText(int64_t count, uint32_t elapsedTicks);
void ShowProgress(int64_t count, uint32_t startTicks);

Text LocalDosName(const Text& name);
// The last path component of a name a server gave ("/" or "\" separated).
Text LastPathComponent(const Text& name);
// The local name of a file a server listed: its last path component, so that it chooses
// only a file in the current directory; empty when that is none ("", "." or "..").
Text ListedLocalName(const Text& name);

// Where the local name of a "get" comes from: typed by the user, or listed by
// the server (mget), in which case only its last path component is used.
enum class LocalNameSource { User, Server };
void GetFile(const Text& argument, bool& aborted, LocalNameSource source = LocalNameSource::User);
void PutFile(const Text& argument, bool& aborted);
