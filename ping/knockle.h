#pragma once
// knockle from start to end: start-up, the send-wait-keys loop, the end.
#include "ping/ping_net.h"
#include "ping/ping_state.h"
#include "platform/console/console.h"

// Runs the whole program on the given console, network and state; returns the exit
// code: 0 after Escape; else the failure it ended on, recorded with its reason
// (netlib/failure.h): 1 unknown host, 2 raw socket refused, 5 no socket session or no
// socket. Settings come from the recorded command line and the environment.
int RunKnockle(console::Console& crt, PingNet& net, PingState& ping);

// One round of waiting keys: each is read into ping.lastKey, "+" and "-" change the period.
void ReadWaitingKeys(console::Console& crt, PingState& ping);

// Reads and shows the ICMP messages that arrive on ping.icmpSocket until ping.deadline
// has passed or a key is waiting (at least one round).
void WaitForAnswers(console::Console& crt, PingNet& net, PingState& ping);
