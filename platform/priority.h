// Thread priority: the one adjustment the program makes, for its background
// writer, which must never compete with the UI thread for the processor.
//
// Any thread may call it, for itself only. Nothing is owned or locked.
#pragma once

// Lowers the calling thread's scheduling priority one step below where it
// runs now. 1 when it was lowered, 0 when the system refused; a refusal is
// harmless (the thread simply keeps its priority).
int PlatLowerThreadPriority();
