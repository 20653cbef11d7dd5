/*
 * Checks the local name rules and the arguments that announce a data port, mostly as tables of
 * input and expected text. Tests that depend on which files exist run in a temporary folder of
 * their own.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "ftp/local_commands.h"
#include "ftp/data_connection.h"
#include "ftp/local_names.h"
#include "platform/dos/paths.h"

namespace {

TEST(LocalPathTest, CutsComponentsAndKeepsDrive) {
  // Each component is cut to eight characters with its dot counted, so "readme.txt" becomes
  // "readme.t".
  struct Case {
    const char *in, *out;
  } cases[] = {{"d:/archive/verylongname/readme.txt", "d:\\archive\\verylong\\readme.t"},
               {"", ""},
               {"c:", "c:"},
               {"..", ".."},
               {"sub/dir", "sub\\dir"},
               {"/tmp/x", "\\tmp\\x"},
               {"a:b:c", "a:b:c"}};
  for (const Case& c : cases) EXPECT_EQ(LocalPath(c.in), c.out) << c.in;
}

// Makes a fresh folder the current one for each test, since LocalDosName looks up relative names
// there.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp fills in the X characters in place.
    char tmpl[] = "/tmp/ftpnamesXXXXXX";
    root_ = mkdtemp(tmpl);
    old_ = dos::CurrentDir();
    ASSERT_EQ(chdir(root_.c_str()), 0);
  }
  void TearDown() override {
    // Leaves the folder before it is removed.
    ASSERT_EQ(chdir(old_.c_str()), 0);
    ASSERT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0);
  }
  static void Touch(const std::string& name) { std::ofstream(name) << ""; }
  std::string root_, old_;
};

TEST_F(InTempDir, DosNamesAreShortenedAndMadeUnique) {
  // In ".profile" the only dot comes first, so the base is empty and "profile" is cut to "pro" as
  // the extension.
  struct Case {
    const char *in, *out;
  } cases[] = {{"readme.txt", "readme.txt"},     {"Makefile", "Makefile"},
               {"archive.tar.gz", "archivet.gz"}, {"verylongname.html", "verylong.htm"},
               {"dir/sub/a.b.c", "dir/sub/ab.c"}, {"x\\y\\archive.tar.gz", "x\\y\\archivet.gz"},
               {".profile", ".pro"},         {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(LocalDosName(c.in), c.out) << c.in;

  // A shortened name that exists is numbered; an 8.3 name is left alone.
  Touch("ARCHIVET.GZ");
  // The file was created in capitals, so this holds only if the lookup ignores case.
  EXPECT_EQ(LocalDosName("archive.tar.gz"), "archivet.001");
  Touch("archivet.001");
  EXPECT_EQ(LocalDosName("archive.tar.gz"), "archivet.002");
  Touch("readme.txt");
  EXPECT_EQ(LocalDosName("readme.txt"), "readme.txt");
  // Eight and three characters are still 8.3: the existing file is the one written over.
  Touch("longname.txt");
  EXPECT_EQ(LocalDosName("longname.txt"), "longname.txt");
}

TEST_F(InTempDir, DosNamesGiveUpWhenEveryNumberIsTaken) {
  Touch("longname");
  for (int i = 1; i <= 999; ++i) {
    char ext[16];
    std::snprintf(ext, sizeof ext, ".%03d", i);
    Touch(std::string("longname") + ext);
  }
  // Cut to "longname", which exists, as do .001 to .999, so no name is left.
  EXPECT_EQ(LocalDosName("longnamexyz"), "");
}

TEST(ServerNames, OnlyTheLastComponentIsKept) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"a.txt", "a.txt"}, {"../evil", "evil"}, {"/etc/passwd", "passwd"},
               {"..\\x", "x"},     {"dir/", ""},        {"..", ".."}};
  // ".." passes through unchanged here; ListedLocalName is what turns it into an empty name.
  for (const Case& c : cases) EXPECT_EQ(LastPathComponent(c.in), c.out) << c.in;
}

TEST(PortArgumentTest, AddressBytesThenPortBytes) {
  // 192.168.1.5 in network order: the first number in the lowest byte.
  uint32_t addr = 192u | 168u << 8 | 1u << 16 | 5u << 24;
  // The port is split into high and low byte: 1050 is 4 * 256 + 26.
  EXPECT_EQ(PortArgument(addr, 1050), "192,168,1,5,4,26");
  EXPECT_EQ(PortArgument(0x0100007F, 65535), "127,0,0,1,255,255");
}

TEST(EprtArgumentTest, ProtocolNumberAddressAndPortBetweenBars) {
  Ipv6Bytes v6{0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
  // The protocol number is 2 for IPv6 and 1 for IPv4, and the port stays one decimal number.
  EXPECT_EQ(EprtArgument(Ipv6Host(v6), 1050), "|2|fd00::2|1050|");
  EXPECT_EQ(EprtArgument(Ipv4Host(192u | 168u << 8 | 1u << 16 | 5u << 24), 65535),
            "|1|192.168.1.5|65535|");
}

}  // namespace
