/*
 * Checks the DOS path, pattern, search and file functions against real files. The path and pattern
 * tests are mostly tables of input and expected result. The others run inside a temporary
 * directory that the fixture makes the current one, so they can use short relative names; Put and
 * Get reach the files through the standard library, which keeps the expected content independent
 * of the classes under test. Pipes and device files cover the cases where a descriptor is not a
 * regular file.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/files.h"
#include "platform/dos/find.h"
#include "platform/dos/paths.h"

namespace {

class DosDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dosfilesXXXXXX";
    root_ = mkdtemp(tmpl);
    old_ = dos::CurrentDir();
    ASSERT_EQ(chdir(root_.c_str()), 0);
  }
  void TearDown() override {
    // The process leaves the directory before it is deleted, since a deleted current directory has
    // no path that later tests could save or return to.
    ASSERT_EQ(chdir(old_.c_str()), 0);
    std::string cmd = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  static void Put(const std::string& name, const std::string& content) {
    // The temporary stream closes at the end of the statement, so the content is in the file
    // before the test opens it.
    std::ofstream(name, std::ios::binary) << content;
  }
  static std::string Get(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string root_, old_;
};

TEST(DosPaths, HostPathDropsDriveAndTurnsSeparators) {
  struct Case {
    const char* dos;
    // A drive is one letter and a colon: "c:" alone leaves an empty path, while "1:x" stays whole
    // because a digit names no drive.
    const char* host;
  } cases[] = {{"a:\\x\\y.txt", "/x/y.txt"}, {"x\\y", "x/y"}, {"c:", ""},
               {"d:rel\\f", "rel/f"},       {"/abs/f", "/abs/f"}, {"1:x", "1:x"}};
  for (const Case& c : cases) EXPECT_EQ(dos::ToHostPath(c.dos), c.host) << c.dos;
}

TEST(DosPaths, SplitKeepsSeparatorAndDot) {
  struct Case {
    // Only the last dot starts the extension, so "file.tar.gz" gives "file.tar" and ".gz". The
    // name ".." is kept whole, not split into a dot and an extension.
    const char *path, *dir, *name, *ext;
  } cases[] = {{"/a/b/file.tar.gz", "/a/b/", "file.tar", ".gz"},
               {"c:\\dir\\*.txt", "c:\\dir\\", "*", ".txt"},
               {"noext", "", "noext", ""},
               {"/a/", "/a/", "", ""},
               {"/a/..", "/a/", "..", ""}};
  for (const Case& c : cases) {
    std::string dir, name, ext;
    dos::FSplit(c.path, dir, name, ext);
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
  }
}

TEST(DosPatterns, WildcardsIgnoreCaseAndStarDotStarMatchesAll) {
  struct Case {
    const char *pattern, *name;
    // As in DOS, "*.*" and "data.*" also match names that have no dot at all. In "a*b*c" the stars
    // may take several characters, but the name must still end in c.
    bool match;
  } cases[] = {{"*.*", "noext", true},      {"*.*", "a.b.c", true},   {"*.TXT", "read.txt", true},
               {"*.txt", "read.txt.gz", false}, {"?.c", "a.c", true},  {"?.c", "ab.c", false},
               {"read*", "README", true},   {"a*b*c", "axxbyyc", true}, {"a*b*c", "axxbyy", false},
               {"data.*", "data", true},    {"x", "y", false}};
  for (const Case& c : cases)
    EXPECT_EQ(dos::MatchesPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(DosDir, ExpandMakesFullPath) {
  EXPECT_EQ(dos::FExpand("*.txt"), dos::CurrentDir() + "/*.txt");
  // The drive is dropped, ".." takes away the "x" before it and "." vanishes, which leaves /y/z.
  EXPECT_EQ(dos::FExpand("c:\\x\\..\\y\\.\\z"), "/y/z");
  EXPECT_EQ(dos::FExpand(""), dos::CurrentDir() + "/");
}

TEST_F(DosDir, NamesAreFoundWithoutRegardToCase) {
  // The three lines end in CR LF, in LF and in nothing, and each must come back bare. Eof stays
  // false before "last" because an unended line still counts.
  Put("ReadMe.TXT", "one\r\ntwo\nlast");
  dos::TextFile t;
  ASSERT_TRUE(t.OpenRead("README.txt"));
  EXPECT_EQ(t.ReadLine(), "one");
  EXPECT_EQ(t.ReadLine(), "two");
  EXPECT_FALSE(t.Eof());
  EXPECT_EQ(t.ReadLine(), "last");
  EXPECT_TRUE(t.Eof());
  t.Close();

  dos::TextFile w;
  ASSERT_TRUE(w.Create("readme.txt"));  // over the existing file, not beside it
  ASSERT_TRUE(w.WriteLine("new"));
  w.Close();
  EXPECT_EQ(Get("ReadMe.TXT"), "new\n");
  EXPECT_TRUE(dos::Exists("README.TXT"));
  EXPECT_FALSE(dos::Exists("readme.tx"));

  ASSERT_EQ(mkdir("SubDir", 0777), 0);
  Put("SubDir/Inner.Dat", "x");
  // Letter case is ignored in the directory part as well as in the file name.
  EXPECT_TRUE(dos::Exists("subdir\\inner.dat"));
  EXPECT_TRUE(dos::ChangeDir("c:subdir"));
  EXPECT_EQ(dos::CurrentDir(), root_ + "/SubDir");
  EXPECT_TRUE(dos::ChangeDir("c:"));  // a drive alone stays where it is
  EXPECT_EQ(dos::CurrentDir(), root_ + "/SubDir");
  EXPECT_FALSE(dos::ChangeDir("nowhere"));
}

TEST_F(DosDir, SearchSortsAndFiltersByAttribute) {
  Put("b.TXT", "");
  Put("A.txt", "abc");
  Put("c.dat", "");
  Put("noext", "");
  Put(".hidden", "");
  ASSERT_EQ(mkdir("sub", 0777), 0);
  ASSERT_EQ(mkfifo("pipe", 0600), 0);

  auto names = [](const std::vector<dos::SearchRec>& found) {
    std::string s;
    for (const auto& r : found) s += r.name + " ";
    return s;
  };
  EXPECT_EQ(names(dos::FindFiles("*.txt", 0)), "A.txt b.TXT ");
  // Attribute 0 gives the plain files, so .hidden, sub and pipe are left out. kDirectory adds sub
  // and the two dot entries, and kAnyFile brings in .hidden and the pipe as well.
  EXPECT_EQ(names(dos::FindFiles("*.*", 0)), "A.txt b.TXT c.dat noext ");
  EXPECT_EQ(names(dos::FindFiles("*.*", dos::kDirectory)), ". .. A.txt b.TXT c.dat noext sub ");
  EXPECT_EQ(names(dos::FindFiles("*", dos::kAnyFile)), ". .. .hidden A.txt b.TXT c.dat noext pipe sub ");

  auto all = dos::FindFiles("*", dos::kAnyFile);
  auto attr = [&](const std::string& n) {
    for (const auto& r : all)
      if (r.name == n) return int(r.attr);
    // No entry of that name: -1 differs from the 0 of a plain file.
    return -1;
  };
  EXPECT_EQ(attr("."), dos::kDirectory);
  EXPECT_EQ(attr("sub"), dos::kDirectory);
  EXPECT_EQ(attr(".hidden"), dos::kHidden);
  EXPECT_EQ(attr("pipe"), dos::kSysFile);
  EXPECT_EQ(attr("A.txt"), 0);
  EXPECT_EQ(dos::FindFiles("A.TXT", 0).at(0).size, 3);
  EXPECT_TRUE(dos::FindFiles("missing\\*.*", dos::kAnyFile).empty());
}

TEST_F(DosDir, UntypedFilesMoveBytesAndReportShortWrites) {
  // The values 13 and 10 are among the bytes to show that line ends pass through untranslated.
  const uint8_t data[] = {0, 1, 2, 255, 13, 10};
  dos::UntypedFile f;
  ASSERT_TRUE(f.Create("Bin.Dat"));
  EXPECT_EQ(f.Write(data, sizeof data), sizeof data);
  f.Close();
  ASSERT_TRUE(f.OpenRead("bin.dat"));
  uint8_t back[16];
  // The request for 16 bytes meets the end after 6, and the next one gives 0.
  EXPECT_EQ(f.Read(back, sizeof back), sizeof data);
  EXPECT_EQ(f.Read(back, sizeof back), 0u);
  f.Close();

  ASSERT_EQ(mkdir("adir", 0777), 0);
  EXPECT_FALSE(f.OpenRead("adir"));
  EXPECT_FALSE(f.Create("adir"));

  // Linux's /dev/full can be opened, but writes to it fail as on a full disk; systems without it
  // skip the check.
  if (access("/dev/full", W_OK) == 0) {
    ASSERT_TRUE(f.Create("/dev/full"));
    EXPECT_LT(f.Write(data, sizeof data), sizeof data);
  }
}

// Reads of any size give the file's bytes in order, each the whole count until
// the end, however they fall against the pieces the file is read ahead in; a
// file opened again starts at its beginning, not where the last one stopped.
TEST_F(DosDir, UntypedFileReadsGiveTheBytesInOrderInPiecesOfAnySize) {
  // The size is three pieces of 65,536 bytes and 3,393 more, so the last piece is a partial one.
  std::string content(200'001, '\0');
  // i * 7 alone would repeat every 256 bytes and make the pieces alike. The i / 251 term shifts
  // the pattern, so a piece repeated or left out changes the result.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7 + i / 251);
  Put("big.bin", content);
  // The sizes fall on, just before and just after a piece's end. With 65535 and then 2, the second
  // read takes the last byte of one piece and the first of the next.
  const std::size_t sizes[][3] = {{1, 16384, 65536}, {16384, 16384, 16384}, {65535, 2, 65536},
                                  {65537, 65536, 1}, {300'000, 1, 1},       {40'000, 100'000, 7}};
  for (const auto& pattern : sizes) {
    dos::UntypedFile f;
    ASSERT_TRUE(f.OpenRead("big.bin"));
    std::string back;
    std::vector<uint8_t> piece(300'000);
    for (std::size_t k = 0;; ++k) {
      std::size_t want = pattern[k % 3];
      std::size_t got = f.Read(piece.data(), want);
      // A short count is right only when fewer bytes than wanted are left.
      EXPECT_EQ(got, std::min(want, content.size() - back.size())) << pattern[0] << " read " << k;
      if (got == 0) break;
      back.append(reinterpret_cast<const char*>(piece.data()), got);
    }
    EXPECT_TRUE(back == content) << "pattern starting " << pattern[0];
    EXPECT_EQ(f.Read(piece.data(), 10), 0u);
  }

  dos::UntypedFile f;
  uint8_t first[3];
  ASSERT_TRUE(f.OpenRead("big.bin"));
  // Only 3 bytes are taken, so the rest of the first piece is still buffered when the same object
  // opens the next file; none of it may show up there.
  ASSERT_EQ(f.Read(first, 3), 3u);
  Put("small.bin", "xyz");
  ASSERT_TRUE(f.OpenRead("small.bin"));
  uint8_t back[8];
  ASSERT_EQ(f.Read(back, sizeof back), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 3), "xyz");
}

// A pipe gives its bytes as they come: a read still waits for the whole count.
TEST_F(DosDir, UntypedFileReadFromAPipeWaitsForTheWholeCount) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  // Opening a pipe for reading blocks until a writer opens it too, so the writer needs its own
  // thread.
  std::thread writer([] {
    int fd = open("fifo", O_WRONLY);
    for (const char* piece : {"abc", "defgh", "ij"}) {
      ASSERT_EQ(write(fd, piece, strlen(piece)), ssize_t(strlen(piece)));
      usleep(20'000);
    }
    close(fd);
  });
  dos::UntypedFile f;
  ASSERT_TRUE(f.OpenRead("fifo"));
  uint8_t back[16];
  // "abc" gives 3 of the 7 bytes, and the other 4 come from "defgh". The "h" stays buffered and
  // leads the next read, which ends with 3 bytes once the writer closes.
  EXPECT_EQ(f.Read(back, 7), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 7), "abcdefg");
  EXPECT_EQ(f.Read(back, sizeof back), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 3), "hij");
  writer.join();
}

TEST_F(DosDir, UntypedFileOpenedForWritingKeepsItsContentUntilTruncated) {
  Put("Old.Txt", "kept");
  dos::UntypedFile f;
  ASSERT_TRUE(f.OpenWrite("old.txt"));
  f.Close();
  EXPECT_EQ(Get("Old.Txt"), "kept");
  ASSERT_TRUE(f.OpenWrite("old.txt"));
  // Without this the three bytes would overwrite only the start of "kept" and leave "newt".
  ASSERT_TRUE(f.Truncate());
  const uint8_t data[] = {'n', 'e', 'w'};
  EXPECT_EQ(f.Write(data, sizeof data), sizeof data);
  f.Close();
  EXPECT_EQ(Get("Old.Txt"), "new");

  ASSERT_TRUE(f.OpenWrite("new.txt"));  // a missing file is made, empty
  f.Close();
  EXPECT_TRUE(dos::Exists("new.txt"));
  EXPECT_EQ(Get("new.txt"), "");
  // A missing file is created, but a missing directory is not.
  EXPECT_FALSE(f.OpenWrite("missing/x.txt"));

  if (access("/dev/null", W_OK) == 0) {  // nothing to truncate on a device
    ASSERT_TRUE(f.OpenWrite("/dev/null"));
    EXPECT_TRUE(f.Truncate());
  }
}

}  // namespace
