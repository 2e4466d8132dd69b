// Events: manual-reset, unnamed, created not signalled. They stand in for the
// completion events of serial reads and writes (the context's readEvent and
// writeEvent, owned by modem control): CloseSerialPort sets readEvent to
// wake the receive thread from its wait for a byte, so the thread always ends
// by itself. The call-log writer wakes its thread with one of its own, and
// vexord's loop is woken by one when a line is queued.
//
// Set, Reset and Wait may be called from any thread while the event exists;
// Create and Destroy belong to the event's owner, on the thread that starts
// and stops the threads that wait on it (the UI thread for both owners), and
// an event is destroyed only once no thread can wait on it any more.
#pragma once

#include "platform/mutex.h"  // PlatWaitResult

struct PlatEvent;

// nullptr on failure, with PlatLastError set.
PlatEvent* PlatEventCreate();
void PlatEventDestroy(PlatEvent* event);
// 1 on success, 0 on failure (PlatLastError set). Setting a signalled event
// and resetting one that is not are no-ops.
int PlatEventSet(PlatEvent* event);
int PlatEventReset(PlatEvent* event);
// Waits at most timeoutMs for the event to be signalled; leaves it signalled.
PlatWaitResult PlatEventWait(PlatEvent* event, int timeoutMs);

// The descriptor that an event loop (base/event_loop.h) watches instead of
// waiting: readable while the event is signalled; -1 for no event. It
// belongs to the event: never closed by the watcher.
int PlatEventFd(const PlatEvent* event);
