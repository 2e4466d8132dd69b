// The call-log line: one call in fixed columns. The call-log writer lays it
// out for the file and the main window's list; list editing reads a row of
// that list back into a CallRecord to block or befriend its caller.
//
// Pure functions on buffers the caller owns; any thread.
#pragma once

#include <cstddef>

#include "base/call_record.h"

// Where each field stands in the line, counted from 0. Between the fields,
// and after a number shorter than the room it has, the line is blank.
constexpr size_t kCallLineNumber = 0;
constexpr size_t kCallLineNumberWritten = 23;  // the most of a number written
constexpr size_t kCallLineNumberRead = 20;     // the most of it read back
constexpr size_t kCallLineDate = 26;           // "MM/DD/YY"
constexpr size_t kCallLineDateLength = 8;
constexpr size_t kCallLineTime = 36;           // "HH:MM"
constexpr size_t kCallLineTimeLength = 5;
constexpr size_t kCallLineName = 43;           // to the end of the line

// Within the date ("MM/DD/YY") and the time ("HH:MM"): the same layout as
// the platform's own date text, which gives the year.
constexpr size_t kDateMonth = 0;
constexpr size_t kDateDay = 3;
constexpr size_t kDateYear = 6;
constexpr size_t kTimeHour = 0;
constexpr size_t kTimeMinute = 3;

// The line's buffer: the longest line (106 characters) and its NUL fit.
constexpr size_t kCallLineSize = 109;

// Only a row of this many characters can be a call line; a shorter or longer
// one is never read back.
constexpr size_t kCallLineReadMin = 27;
constexpr size_t kCallLineReadMax = 109;

// The line of record, with the year taken from today ("MM/DD/YY"). The month,
// day, hour and minute are the first four characters of the caller-ID date
// and time; a date or time shorter than that ends the line at its end. A
// line with both ends right after the name.
void FormatCallLogLine(const CallRecord* record, const char* today, char line[kCallLineSize]);

// 1 when line is a call-log line whose number is all digits (an empty number
// counts); the record gets the columns either way for lines of 27 to 109
// characters, and is not touched for any other. Columns past the end of the
// line are empty; the number loses its trailing blanks.
int ParseCallLogLine(const char* line, CallRecord* record);
