#pragma once
// A program's own settings: the options it reads beyond the network settings, the
// additions to its classic behaviour that some of them switch on, and the start every
// main makes with them (--help, --version, the command line, unknown options refused).
#include <span>
#include <string>

#include "netlib/text.h"

struct ProgramSetting {
  const char* key;  // in small letters, as looked up
  // For an addition: how it is written and what it does, for the heading of --help
  // ("\n" in `help` continues on the next line). Both null for a classic setting.
  const char* usage = nullptr;
  const char* help = nullptr;
};

using ProgramSettings = std::span<const ProgramSetting>;

// The setting that switches on every addition a program has.
extern const char kModernKey[];

// The addition of every program that resolves host names (read into NetConfig.inet6 by
// LoadNetConfig); each lists it among its own settings.
inline constexpr ProgramSetting kInet6Setting{
    "inet6", "-inet6",
    "names resolve to their IPv6 addresses too, in the resolver's\n"
    "order (IPv6 literals such as ::1 or [fd00::2]:21 always work)"};

// An addition is on when its own setting is given, else when "modern" is. A value of
// 0, no, off or false (any case) switches it off, so `-modern -precise=off` works.
bool AdditionOn(const Text& key);

// The name, as written with its leading "-", of the first command-line option that is
// none of `own`, "modern" nor a network setting; NotFound when every option is known.
Text UnknownOption(ProgramSettings own);

// The heading and lines --help shows for the additions in `own`; empty when it has none.
std::string AdditionsHelp(ProgramSettings own);

// What every main does first: answers --help (usage, additions, network settings) and
// --version, records the command line, and refuses an unknown option with one line on
// standard error. Returns the exit code to end with (0 or 64), or -1 to go on.
int StartProgram(int argc, char** argv, const char* program, const char* usage,
                 ProgramSettings own);
