#include "ftp/additions.h"

#include "netlib/settings.h"

bool AdditionOn(const Text& key) {
  return SettingValue(key) != NotFound || SettingValue("modern") != NotFound;
}

FtpAdditions LoadFtpAdditions() {
  FtpAdditions a;
  a.binary = AdditionOn("binary");
  a.textlines = AdditionOn("textlines");
  a.longnames = AdditionOn("longnames");
  a.netrc = AdditionOn("netrc");
  a.edit = AdditionOn("edit");
  a.words = AdditionOn("words");
  a.loginCode = AdditionOn("logincode");
  return a;
}
