#pragma once
// The route tracer: start-up, the hop-by-hop trace and its closing words.
#include <string>

#include "platform/console/console.h"
#include "tracer/tracer_net.h"
#include "tracer/tracer_state.h"

constexpr int kExitTraced = 0;        // traced, stopped with Escape, or no answer in 60 hops
constexpr int kExitNotStarted = 1;    // no socket session, or the host is unknown
constexpr int kExitNoRawRight = 2;    // the system refused the raw ICMP socket

// Runs the whole program on the given console and network; returns the exit code.
// Settings come from the recorded command line and the environment.
int RunWaystep(console::Console& crt, TracerNet& net, TracerState& state);

// The one line, for standard error, that names the missing right and its fix
// (the setcap command for this program's own path).
