// Threads that are created suspended, run when started, and are always joined:
// nothing is ever killed. The stand-in for a thread created suspended and
// resumed later: the serial port's receive thread and the call-log writer.
//
// The creating thread owns the handle: it starts it at most once and releases
// it with PlatThreadJoin, which waits for the body to return. A thread joined
// without having been started never runs its body. The body runs with the
// asynchronous signals blocked, so they are always taken by the program's
// other threads.
#pragma once

#include <functional>

// What the thread runs, with whatever it needs bound in.
using PlatThreadBody = std::function<void()>;

struct PlatThread;

// nullptr on failure, with PlatLastError set.
PlatThread* PlatThreadCreateSuspended(PlatThreadBody body);
void PlatThreadStart(PlatThread* thread);
// Waits until the body has returned (or, for a thread never started, makes
// sure it never runs), then frees the handle.
void PlatThreadJoin(PlatThread* thread);
