/*
 * Collects the additions' settings into one FtpAdditions value, asking AdditionOn once per flag
 * under that flag's fixed lower-case name.
 */
#include "ftp/additions.h"

#include "netlib/program_settings.h"

FtpAdditions LoadFtpAdditions() {
  FtpAdditions a;
  a.binary = AdditionOn("binary");
  a.textlines = AdditionOn("textlines");
  a.longnames = AdditionOn("longnames");
  a.netrc = AdditionOn("netrc");
  a.edit = AdditionOn("edit");
  a.words = AdditionOn("words");
  a.loginCode = AdditionOn("logincode");
  a.tls = AdditionOn("tls");
  return a;
}
