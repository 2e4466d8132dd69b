// The call-log writer: every complete call becomes one fixed-column line in
// "call_log.txt" in the data folder (CR LF after it) and the same line in the
// main window's list, written by a thread of its own below normal priority.
//
// CallLogInit / CallLogTerm: UI thread at start-up and shutdown. In between
// the writer listens to the call events (base/call_events.h) and posts each
// completed call itself. CallLogPost: UI thread. The calls waiting to be written (a queue of sixteen in
// call_log.cpp) are guarded by callLogMutex; the writer thread holds it while
// it writes a line and hands it to ListAddLine, so that append must never
// wait for the UI thread. It logs to the program log only after releasing it.
//
// A line the file does not take (a full disk) is cut back off, shown in the
// list all the same, and kept by the writer thread (its own LogBacklog) to be
// written ahead of the next call's line: the file keeps the calls' order and
// loses one only past the backlog's bound. The program log hears once when
// the writes start failing, and once when they succeed again; calls still
// kept when the writer stops are named there and on standard error.
#pragma once

#include "base/call_log_line.h"  // the line's layout: FormatCallLogLine
#include "base/call_record.h"

// The call log's file in the data folder.
inline constexpr char kCallLogFileName[] = "call_log.txt";

int CallLogInit(const char* dataFolder);    // 1, or 0 after its log line and box
void CallLogPost(const CallRecord* record); // copies; waits at most 5000 ms
void CallLogTerm();                         // stops and joins the writer
