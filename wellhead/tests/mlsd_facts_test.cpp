#include "wellhead/mlsd_facts.h"

#include <gtest/gtest.h>

#include "wellhead/civil_time.h"
#include "wellhead/unix_mode.h"

namespace {

const int64_t kT = SecondsFromCivil({1993, 4, 28, 12, 26, 40});

struct Case {
  const char* line;
  const char* name;  // nullptr: no entry
  MlsdEntry::Type type;
  int64_t size;
  const char* mode;
  int64_t modified;
  const char* unique;
};

TEST(MlsdFacts, LineForms) {
  using T = MlsdEntry::Type;
  const Case cases[] = {
      {"type=file;size=1234;modify=19930428122640;UNIX.mode=0640; x.tar\r\n", "x.tar", T::File, 1234, "-rw-r-----", kT, ""},
      // Fact names in any case, fractions of a second, a directory's usual mode.
      {"Type=dir;Modify=19930428122640.123;unique=801g33; pub", "pub", T::Directory, 0, "drwxr-xr-x", kT, "801g33"},
      {"type=cdir;unique=1; /pub", "/pub", T::ThisDirectory, 0, "drwxr-xr-x", 0, "1"},
      {"type=pdir; ..", "..", T::ParentDirectory, 0, "drwxr-xr-x", 0, ""},
      // Links in the OS.unix namespace, with or without their target.
      {"type=OS.unix=slink:/pub/x.tar;modify=19930428122640; latest", "latest", T::Link, 0, "lrwxrwxrwx", kT, ""},
      {"type=OS.unix=symlink;UNIX.mode=0777; here", "here", T::Link, 0, "lrwxrwxrwx", 0, ""},
      // The octal mode as some servers' languages write it; setuid bits kept.
      {"type=file;unix.mode=0o4755; su", "su", T::File, 0, "-rwsr-xr-x", 0, ""},
      // Spaces and semicolons after the facts are the name's.
      {"type=file;size=1; two  words; and more ", "two  words; and more ", T::File, 1, "-rw-r--r--", 0, ""},
      // No facts at all; a type not known; facts not known; "sizd" where "size" is missing.
      {" bare", "bare", T::Other, 0, "-rw-r--r--", 0, ""},
      {"type=OS.unix=chr-1/3;perm=r; null", "null", T::Other, 0, "-rw-r--r--", 0, ""},
      {"type=dir;sizd=4096;perm=el;x.y=z; d", "d", T::Directory, 4096, "drwxr-xr-x", 0, ""},
      {"type=file;size=5;sizd=9; s", "s", T::File, 5, "-rw-r--r--", 0, ""},
      // Values that are not numbers or dates are left out, not guessed at.
      {"type=file;size=12a;modify=19931328122640;UNIX.mode=0999; bad", "bad", T::File, 0, "-rw-r--r--", 0, ""},
      {"type=file;size=99999999999999999999; huge", "huge", T::File, 0, "-rw-r--r--", 0, ""},
      // Not MLSD lines: no "; " before the name, an empty name, nothing.
      {"type=file;size=1 x", nullptr, T::Other, 0, "", 0, ""},
      {"type=file;size=1; ", nullptr, T::Other, 0, "", 0, ""},
      {"-rw-r--r-- 1 ftp ftp 5 Jan 1 1990 x", nullptr, T::Other, 0, "", 0, ""},
      {"", nullptr, T::Other, 0, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto e = ParseMlsdLine(c.line);
    if (!c.name) {
      EXPECT_FALSE(e);
      continue;
    }
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, c.name);
    EXPECT_EQ(e->type, c.type);
    EXPECT_EQ(e->size, c.size);
    EXPECT_EQ(ModeText(e->mode), c.mode);
    EXPECT_EQ(e->modified, c.modified);
    EXPECT_EQ(e->unique, c.unique);
  }
}

TEST(MlsdFacts, Times) {
  EXPECT_EQ(ParseMlsdTime("19930428122640"), kT);
  EXPECT_EQ(ParseMlsdTime("19930428122640.5"), kT);
  EXPECT_EQ(ParseMlsdTime("20161231235960"), SecondsFromCivil({2017, 1, 1, 0, 0, 0}));
  for (const char* bad : {"", "1993042812264", "199304281226400", "19930428122640.", "19930432122640",
                          "19930428242640", "1993042812264x", "19930428122640.1234567890"})
    EXPECT_FALSE(ParseMlsdTime(bad)) << bad;
}

}  // namespace
