#include "ftp/ftp_session.h"
#include "ftp/local_commands.h"
#include "platform/console/console.h"
#include "platform/dos/find.h"
#include "platform/dos/paths.h"

void ChangeLocalDir(const Text& argument) {
  Text path = LocalPath(argument);
  if (!path.empty() && !dos::ChangeDir(path)) ShowAndLog("Unable to change to " + path);
  console::Crt().WriteLine("Local directory is " + dos::CurrentDir());
}

void MakeLocalDir(const Text& argument) {
  Text path = LocalPath(argument);
  if (!dos::MakeDir(path)) ShowAndLog("Unable to create directory " + path);
}

void ListLocalDir(const Text& argument) {
  console::Console& con = console::Crt();
  std::string directory, name, ext;
  dos::FSplit(LocalPath(argument), directory, name, ext);
  name = name.substr(0, 8);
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
