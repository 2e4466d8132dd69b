// Events: manual-reset, unnamed, created not signalled. They stand in for the
// completion events of serial reads and writes (gApp.readEvent and
// gApp.writeEvent, owned by modem control): CloseSerialPort sets readEvent to
// wake the receive thread from its wait for a byte, so the thread always ends
// by itself. The call-log writer wakes its thread with one of its own.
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
