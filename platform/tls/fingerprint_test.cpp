/*
 * Checks that a fingerprint survives reading and writing in either case, and that malformed texts
 * are refused without touching the caller's value.
 */
#include "platform/tls/fingerprint.h"

#include <gtest/gtest.h>

namespace {

// The first row has equal digits in each byte; the second has unequal ones, so swapped high and
// low digits would show.
constexpr char kUpper[] =
    "SHA256:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:"
    "01:23:45:67:89:AB:CD:EF:FE:DC:BA:98:76:54:32:10";

TEST(Fingerprint, ReadsTheFormOpensslPrintsInAnyCaseAndWritesItBack) {
  tls::Fingerprint fp{};
  ASSERT_TRUE(tls::ParseFingerprint(kUpper, fp));
  EXPECT_EQ(fp[0], 0x00);
  EXPECT_EQ(fp[10], 0xAA);
  EXPECT_EQ(fp[31], 0x10);
  EXPECT_EQ(tls::FingerprintText(fp), kUpper);
  std::string lower = kUpper;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  tls::Fingerprint again{};
  ASSERT_TRUE(tls::ParseFingerprint(lower, again));
  EXPECT_EQ(again, fp);
}

TEST(Fingerprint, RefusesEverythingElseAndLeavesTheResultAlone) {
  std::string good = kUpper;
  // The texts with a character replaced keep the length of 102 and so reach the prefix, digit and
  // separator checks; the others already fail on length.
  const std::string cases[] = {
      "",
      good.substr(7),                                   // no "SHA256:"
      "SHA1:" + good.substr(7),                         // another digest
      good.substr(0, good.size() - 3),                  // 31 bytes
      good + ":00",                                     // 33 bytes
      good.substr(0, 9) + "-" + good.substr(10),        // another separator
      good.substr(0, 7) + "G0" + good.substr(9),        // not a digit
      good.substr(0, 7) + "0:0" + good.substr(10),      // a byte of one digit
      good + " ",                                       // a blank behind it
      " " + good,
      good.substr(0, 6) + std::string(1, char(0)) + good.substr(7),
  };
  for (const std::string& text : cases) {
    tls::Fingerprint fp{};
    // A nonzero fill makes a write by a refused parse visible in the first byte.
    fp.fill(7);
    EXPECT_FALSE(tls::ParseFingerprint(text, fp)) << text;
    EXPECT_EQ(fp[0], 7) << text;
  }
}

}  // namespace
