// One wait for whichever of several descriptors becomes readable first: the
// wait of vexord's event loop (daemon/poll_loop.h). Any thread may call it
// for descriptors of its own.
#pragma once

#include <cstddef>

struct PlatReadiness {
  int fd;
  int ready;  // set by the wait: 1 readable, hung up, in error or not open
};

// Waits at most timeoutMs (-1: without a limit) until at least one of the
// count descriptors is ready, and marks each entry. How many are ready, 0
// when the time ran out, -1 on failure (PlatLastError; EINTR: a signal came
// first).
int PlatWaitReadable(PlatReadiness* entries, size_t count, int timeoutMs);
