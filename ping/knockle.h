#pragma once
// knockle from start to end: start-up, the send-wait-keys loop, the end.
#include "netlib/datagram_net.h"
#include "ping/ping_state.h"
#include "platform/console/console.h"

// knockle records address 0 and the port asked for as its socket's local ones.
constexpr NetOptions kKnockleNetOptions{.readsBoundName = false};

// Runs the whole program on the given console, network and state; returns the exit
// code: 0 after Escape or the count (1 with the summary when nothing was answered); 64
// for an unusable value of a setting; else the failure it ended on, recorded with its reason
// (netlib/failure.h): 1 unknown host, 2 raw socket refused, 5 no socket session or no
// socket. Settings come from the recorded command line and the environment.
int RunKnockle(console::Console& crt, DatagramNet& net, PingState& ping);

// One round of waiting keys: each is read into ping.lastKey, "+" and "-" change the period.
void ReadWaitingKeys(console::Console& crt, PingState& ping);

// Reads and shows the ICMP messages that arrive on ping.icmpSocket until ping.deadline
// has passed or a key is waiting (at least one round); after the `last` request of a
// count, also once every request has its answer.
void WaitForAnswers(console::Console& crt, DatagramNet& net, PingState& ping, bool last = false);
// With the summary on, writes it (once) and returns the exit code it gives: 1 when no
// request was answered, else 0. Without it, 0.
int ShowSummary(console::Console& crt, DatagramNet& net, PingState& ping);
