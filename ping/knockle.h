#pragma once
// knockle from start to end: start-up, the send-wait-keys loop, the end.

// The program's exit code: 0 after Escape; else the failure it ended on, recorded with
// its reason (netlib/failure.h): 1 unknown host, 2 raw socket refused, 5 no socket
// session or no socket.
int RunKnockle();

// One round of waiting keys: each is read into Ping.lastKey, "+" and "-" change the period.
void ReadWaitingKeys();

// Reads and shows the ICMP messages that arrive on Ping.icmpSocket until Ping.deadline
// has passed or a key is waiting (at least one round).
void WaitForAnswers();
