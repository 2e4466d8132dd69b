// Caller-ID parsing: one received line at a time into the CallRecord being
// assembled, and two small text helpers shared with the lists.
//
// Pure functions without state; the caller (the call processing tick, UI
// thread) owns the record between lines.
//
// Accepted: a keyword DATE, TIME, NAME, NMBR or DDN in any letter case, then
// blanks and/or "=" characters, then the value ("NMBR = 4165551234" and
// "NMBR=4165551234" alike). Only the first 79 characters of a line count.
#pragma once

#include "app/call_record.h"

// 1 when the line was accepted and date, time and number are now all
// non-empty; 0 otherwise (a rejected line leaves the record unchanged).
int ParseCallerIdLine(const char* line, CallRecord* record);

// Drops every trailing ch, in place.
void TrimTrailing(char* text, char ch);

// 1 when every character is "0" to "9" (an empty text too), else 0.
int IsAllDigits(const char* text);
