/*
 * Decides which options a program accepts and which additions are on, and runs the common start of
 * a main. StartProgram answers information requests, records the command line and then has
 * UnknownOption check it. AdditionOn reads the settings afresh at each call, so it follows
 * whatever command line was recorded last.
 */
#include "netlib/program_settings.h"

#include "netlib/netconfig.h"
#include "netlib/settings.h"
#include "platform/process/exit_report.h"
#include "platform/process/program_info.h"

const char kModernKey[] = "modern";

namespace {

bool SwitchedOff(const Text& value) {
  Text v = LowerCase(value);
  return v == "0" || v == "no" || v == "off" || v == "false";
}

// Only the name is put in small letters, so the keys in own must already be so. Names match whole:
// "counts" is not "count".
bool Known(const Text& name, ProgramSettings own) {
  Text lower = LowerCase(name);
  if (lower == kModernKey) return true;
  for (const char* key : kNetworkSettingKeys)
    if (lower == key) return true;
  for (const ProgramSetting& s : own)
    if (lower == s.key) return true;
  return false;
}

constexpr std::size_t kUsageColumn = 21;

}  // namespace

// A setting given without a value is on, because an empty text is not one of the words that switch
// off.
bool AdditionOn(const Text& key) {
  Text own = SettingValue(key);
  if (own != NotFound) return !SwitchedOff(own);
  Text modern = SettingValue(kModernKey);
  return modern != NotFound && !SwitchedOff(modern);
}

Text UnknownOption(ProgramSettings own) {
  for (const std::string& p : CommandLine()) {
    if (p.empty() || p[0] != '-') continue;
    // In "-mtu=576" the "=" is at 4, so three characters are taken. Without "=" the length is huge
    // and substr stops at the end.
    Text name = CutText(std::string_view(p).substr(1, p.find('=') - 1));
    if (!Known(name, own)) return "-" + name;
  }
  return NotFound;
}

std::string AdditionsHelp(ProgramSettings own) {
  std::string lines;
  for (const ProgramSetting& s : own) {
    if (s.usage == nullptr) continue;
    std::string usage = std::string("  ") + s.usage;
    // "  -count=N" has 10 characters and gets 11 blanks; a usage that reaches the column gets a
    // single one.
    usage += usage.size() < kUsageColumn ? std::string(kUsageColumn - usage.size(), ' ') : " ";
    // A setting with a usage must have a help text too, since help is not tested for null.
    for (const char* h = s.help; *h != '\0'; ++h) {
      usage += *h;
      if (*h == '\n') usage += std::string(kUsageColumn, ' ');
    }
    lines += usage + "\n";
  }
  if (lines.empty()) return lines;
  return "\nFor today's habits (each on with its own setting, all at once with -modern or the\n"
         "environment variable MODERN=1; a value of 0, no or off switches one off again):\n" +
         lines;
}

int StartProgram(int argc, char** argv, const char* program, const char* usage,
                 ProgramSettings own) {
  // This comes before the check of the options, which would refuse "--help" as unknown.
  if (process::AnswerInfoRequest(argc, argv, program, usage, AdditionsHelp(own))) return 0;
  SetCommandLine(argc, argv);
  Text unknown = UnknownOption(own);
  if (unknown == NotFound) return -1;
  // Nothing has been shown or sent yet: the line is all the program writes.
  process::RecordFailure(process::kExitUsage, program, unknown,
                         std::string("unknown option (") + program + " --help lists them)");
  process::WriteFailureReport();
  return process::kExitUsage;
}
