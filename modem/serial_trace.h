// The serial trace: the last 255 bytes that crossed the serial line, both
// ways, written to the program log in readable form when a port is closed by
// modem control.
//
// The ring is the context's traceWrite / traceRead / trace. TraceAdd is called by the
// receive thread (received bytes, direction 0) and by CommSendData on the UI
// thread (sent bytes, direction 1); TraceFlush runs on the UI thread only
// after the receive thread has ended. The two appenders are kept apart by a
// spin lock private to serial_trace.cpp, held for the stores of one append
// and never while logging; an append never allocates.
#pragma once

struct AppContext;

void TraceAdd(AppContext* app, int count, const unsigned char* bytes, unsigned char direction);
void TraceFlush(AppContext* app);
void TraceTableDump(const unsigned char* bytes, int length, int direction);
