#pragma once
// Single-file transfers ("get" and "put") and their progress line.
#include <cstddef>
#include <cstdint>

#include "ftp/ftp_session.h"

constexpr std::size_t kSendChunk = 512;

// "Bytes = ", the count and the rate in K bytes a second, in fixed fields.
Text ProgressText(int64_t count, uint32_t elapsedTicks);
// The progress line, the cursor back at its start so that the next one overwrites it.
void ShowProgress(FtpClient& c, int64_t count, uint32_t startTicks);

// Where the local name of a "get" comes from: typed by the user, or listed by
// the server (mget), in which case only its last path component is used.
enum class LocalNameSource { User, Server };
// aborted: the file was not transferred, and a list it is part of stops.
void GetFile(FtpClient& c, const Text& argument, bool& aborted,
             LocalNameSource source = LocalNameSource::User);
void PutFile(FtpClient& c, const Text& argument, bool& aborted);
