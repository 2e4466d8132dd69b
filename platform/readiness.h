// One wait for whichever of several descriptors becomes readable first: the
// wait of vexord's event loop (daemon/poll_loop.h) and of the modem
// simulator's, and the read of what a ready descriptor has. Any thread may
// call them for descriptors of its own.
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

// Reads at most size bytes of what fd has (a signal does not cut it short):
// how many, 0 at its end (a closed pipe or socket, standard input at end of
// file), -1 on failure (PlatLastError; EAGAIN: nothing there after all on a
// descriptor that does not block).
long long PlatReadReady(int fd, void* buffer, size_t size);
