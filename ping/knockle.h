#pragma once
// knockle from start to end: start-up, the send-wait-keys loop, the end.

// The program's exit code: 0 after Escape; 1 when it could not start (no socket session,
// no address, no socket); 2 when the raw socket was refused for lack of the right.
int RunKnockle();

// One round of waiting keys: each is read into Ping.lastKey, "+" and "-" change the period.
void ReadWaitingKeys();

// Reads and shows the ICMP messages that arrive on Ping.icmpSocket until Ping.deadline
// has passed or a key is waiting (at least one round).
void WaitForAnswers();
