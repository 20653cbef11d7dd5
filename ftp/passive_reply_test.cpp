/*
 * Checks the two passive-reply parsers against tables of reply lines, good and malformed. Each row
 * pairs a reply with the port expected from it, and a loop runs the parser on every row, printing
 * the reply when a row fails.
 */
#include <gtest/gtest.h>

#include "ftp/passive_reply.h"

namespace {

struct ReplyCase {
  const char* reply;
  int port;  // -1: the reply gives no data port
};

TEST(PassiveReplies, EpsvPortBetweenThreeDelimitersAndOne) {
  // 65536 has five digits but exceeds the value limit, while 123456 fails already at its sixth
  // digit; the 522 row has a parenthesis but is refused for its code.
  const ReplyCase cases[] = {
      {"229 Entering Extended Passive Mode (|||6446|)", 6446},
      {"229 Entering Extended Passive Mode (!!!65535!)", 65535},  // any printable delimiter
      {"229 (|||21|) and more", 21},
      {"229 Entering Extended Passive Mode (|||65536|)", -1},  // no such port
      {"229 Entering Extended Passive Mode (|||0|)", -1},
      {"229 Entering Extended Passive Mode (|||123456|)", -1},
      {"229 Entering Extended Passive Mode (||6446|)", -1},
      {"229 Entering Extended Passive Mode (|||6446!)", -1},
      {"229 Entering Extended Passive Mode (|||6446", -1},
      {"229 Entering Extended Passive Mode (|||", -1},
      {"229 Entering Extended Passive Mode (111222|)", -1},  // digits cannot delimit
      {"229 Entering Extended Passive Mode (   80 )", -1},  // nor can a space
      {"229 Entering Extended Passive Mode", -1},
      {"500 'EPSV': command not understood.", -1},
      {"522 Network protocol not supported, use (1)", -1},
      {"500 connection lost", -1},
      {"", -1},
  };
  for (const ReplyCase& c : cases) {
    uint16_t port = 0;
    // A refused reply becomes -1, which no 16-bit port can equal.
    EXPECT_EQ(EpsvPort(c.reply, port) ? port : -1, c.port) << c.reply;
  }
}

TEST(PassiveReplies, PasvPortFromTheSixNumbersWhereverTheyStart) {
  // The last two numbers are the high and low byte of the port: 4,26 gives 4 * 256 + 26 = 1050.
  // 1270 fails for its fourth digit, 256 for exceeding a byte.
  const ReplyCase cases[] = {
      {"227 Entering Passive Mode (127,0,0,1,4,26).", 1050},
      {"227 Entering Passive Mode (10,0,0,7,255,255)", 65535},  // the address plays no part
      {"227 Entering Passive Mode 192,168,1,5,0,21", 21},        // no parentheses
      {"227 =127,0,0,1,200,1", 51201},
      {"227 Entering Passive Mode (127,0,0,1,0,0)", -1},  // no port
      {"227 Entering Passive Mode (127,0,0,1,256,1)", -1},
      {"227 Entering Passive Mode (127,0,0,1,4)", -1},
      {"227 Entering Passive Mode (127,0,0,1,4,)", -1},
      {"227 Entering Passive Mode (127,0,0,1;4,26)", -1},
      {"227 Entering Passive Mode (1270,0,0,1,4,26)", -1},
      {"227 Entering Passive Mode", -1},
      {"425 Can't open passive connection", -1},
      {"22", -1},
  };
  for (const ReplyCase& c : cases) {
    uint16_t port = 0;
    EXPECT_EQ(PasvPort(c.reply, port) ? port : -1, c.port) << c.reply;
  }
}

}  // namespace
