/*
 * Carries out the commands that touch only the local disk. Each passes its argument through
 * LocalPath first, so the directory calls see backslashes and components of at most eight
 * characters. Failures are shown and logged, and nothing is returned to the caller.
 */
#include "ftp/local_commands.h"

#include <algorithm>

#include "ftp/session_log.h"
#include "platform/dos/find.h"
#include "platform/dos/paths.h"

namespace {

constexpr std::size_t kComponentLength = 8;

}  // namespace

Text LocalPath(const Text& text) {
  Text rest = text;
  for (char& c : rest)
    if (c == '/') c = '\\';
  Text result;
  // The drive comes off first, so its characters do not count towards the eight of the first
  // component.
  std::size_t colon = rest.find(':');
  if (colon != Text::npos) {
    result = rest.substr(0, colon + 1);
    rest.erase(0, colon + 1);
  }
  // A leading separator gives sep 0 and adds just a backslash, so a rooted path stays rooted.
  for (std::size_t sep = rest.find('\\'); sep != Text::npos; sep = rest.find('\\')) {
    result += rest.substr(0, std::min(sep, kComponentLength)) + "\\";
    rest.erase(0, sep + 1);
  }
  return CutText(result + rest.substr(0, kComponentLength));
}

void ChangeLocalDir(FtpClient& c, const Text& argument) {
  Text path = LocalPath(argument);
  // An empty path skips the change, so the command then only reports the current directory.
  if (!path.empty() && !dos::ChangeDir(path)) ShowAndLog(c, "Unable to change to " + path);
  c.con.WriteLine("Local directory is " + dos::CurrentDir());
}

void MakeLocalDir(FtpClient& c, const Text& argument) {
  Text path = LocalPath(argument);
  if (!dos::MakeDir(path)) ShowAndLog(c, "Unable to create directory " + path);
}

void ListLocalDir(FtpClient& c, const Text& argument) {
  console::Console& con = c.con;
  std::string directory, name, ext;
  dos::FSplit(LocalPath(argument), directory, name, ext);
  name = name.substr(0, 8);
  // The extension includes its dot, so four characters keep ".htm" of ".html".
  ext = ext.substr(0, 4);
  if (name.empty()) name = "*";
  if (ext.empty()) ext = ".*";
  for (const dos::SearchRec& entry : dos::FindFiles(directory + name + ext, dos::kDirectory)) {
    Text n = LowerCase(CutText(entry.name));
    if (entry.attr == dos::kDirectory) n = "[" + n + "]";
    if (n.size() < 16) n.resize(16, ' ');
    con.Write(n);
  }
  if (con.WhereX() != 1) con.WriteLine();
}
