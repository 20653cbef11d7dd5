#pragma once
// The program-wide state of the Telnet client, and the context its operations take.
#include <chrono>
#include <cstdint>

#include "netlib/netsocket.h"
#include "netlib/stream_net.h"
#include "netlib/text.h"
#include "platform/console/console.h"

struct TelnetSession {
  Text hostText;
  uint16_t port = 23;
  NetAddress serverAddress;  // the one connected to, in its family
  NetSocket connection;
  Text pending;    // received bytes not yet interpreted
  Text piece;      // taken from pending in the current loop turn
  Text screenBuf;  // characters waiting to be written to the console
  Text keyBuf;     // keys collected in the current loop turn
  uint8_t ch = 0;
  bool localEcho = true;
  bool pcKeys = false;  // the host asked for option 200
  bool quit = false;    // NUL typed twice while pcKeys is on
  // The stream ended while a command or sequence was being read: the connection
  // closed and drained, or the escape key was pressed.
  bool streamEnded = false;
  // Setting "term": the terminal type given to the host, which then also gets
  // the window size; empty, both options are refused.
  Text terminalType;
  // Setting "escape": the key that ends the session, or with escapePrompt (escape=prompt,
  // modern) opens the local prompt; -1 none.
  int escapeKey = -1;
  bool escapePrompt = false;
  bool escaped = false;  // the session ended at once: that key, or quit at the prompt
  bool closed = false;   // close at the prompt
  bool typeGiven = false, sizeGiven = false;  // options 24 and 31 agreed with the host
  std::chrono::steady_clock::time_point connectedAt;
  uint64_t bytesReceived = 0, bytesSent = 0;
  Text heldKeys;         // keys typed while a command or sequence waited, for the next turn
  // A CR was the last byte received: what follows decides whether it ends the line.
  bool carriageHeld = false;
};

// tollan's sockets follow the plain rules.
constexpr NetOptions kTollanSockets{};

// What the session runs on: the console it reads and writes, the network its connection
// (s.connection) is made and carried on, and its record. tollan's main builds them; tests
// build theirs over a scripted console and network.
struct TelnetClient {
  console::Console& crt;
  StreamNet& net;
  TelnetSession& s;
};

constexpr uint8_t kEsc = 27, kIac = 255;
