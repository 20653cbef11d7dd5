#pragma once
// The route tracer: start-up, the hop-by-hop trace and its closing words.
#include <string>

#include "platform/console/console.h"
#include "netlib/datagram_net.h"
#include "tracer/tracer_state.h"

// waystep opens its listening ICMP socket by connecting it to address 0, and keeps its
// time in PC timer ticks.
constexpr NetOptions kWaystepNetOptions{.connectsToAddressZero = true,
                                        .clock = DeadlineClock::PcTimerTicks};

constexpr int kExitTraced = 0;        // traced, stopped with Escape, or no answer in 60 hops

// Runs the whole program on the given console and network; returns the exit code: 0, or
// the failure it ended on, recorded with its reason (netlib/failure.h): 1 unknown host,
// 2 raw ICMP socket refused, 5 no socket session.
// Settings come from the recorded command line and the environment.
int RunWaystep(console::Console& crt, DatagramNet& net, TracerState& state);
