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
// the server (mget), in which case only its last path component is used; a URL's
// path, of which the same, as a long name.
enum class LocalNameSource { User, Server, Url };
// The local file a get writes; "" when there is none it may write.
// resume: the file a get of that name wrote first, not a new one beside it.
Text MappedLocalName(FtpClient& c, const Text& local, bool named, LocalNameSource source,
                     bool resume = false);
// aborted: the file was not transferred, and a list it is part of stops. resume
// ("reget"): the transfer starts at the local file's size ("rest") and appends.
void GetFile(FtpClient& c, const Text& argument, bool& aborted,
             LocalNameSource source = LocalNameSource::User, bool resume = false);
// One name of an mget's list: with "longnames" the whole line is the remote name.
void GetListedFile(FtpClient& c, const Text& name, bool& aborted);
// The same with the names apart (named: the local name was typed, not taken from the
// remote one). True when the whole file arrived and the server confirmed it.
bool GetNamedFile(FtpClient& c, const Text& remote, Text local, bool named,
                  LocalNameSource source, bool resume, bool& aborted);
void PutFile(FtpClient& c, const Text& argument, bool& aborted);
