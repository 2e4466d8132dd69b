// Caller-ID parsing: one received line at a time into the CallRecord being
// assembled.
//
// Pure functions without state; the caller (the call processing tick, UI
// thread) owns the record between lines, and the marks beside it.
//
// Accepted: a keyword DATE, TIME, NAME, NMBR, DDN or DDN_NMBR (the last three
// all the number) in any letter case, then
// blanks and/or "=" characters, then the value ("NMBR = 4165551234" and
// "NMBR=4165551234" alike). Only the first 79 characters of a line count.
// A number withheld by the caller comes as a number line with nothing
// after its "=" ("NMBR=", "NMBR = "): the call is complete without a number.
#pragma once

#include "base/call_progress.h"
#include "base/call_record.h"
#include "base/text.h"

// CallerIdMarks (base/call_progress.h): what a caller that assembles calls
// line by line keeps beside its record; zero it whenever the record is
// cleared. The parser keeps nothing itself.

// 1 when the line was accepted and date, time and number are now all
// non-empty (or the number was withheld); 0 otherwise. A rejected line leaves
// the record unchanged. A number line without a value empties the number and
// sets numberWithheld; one with a value clears it. Without marks, a withheld
// number counts for this line only.
int ParseCallerIdLine(const char* line, CallRecord* record, CallerIdMarks* marks = nullptr);

