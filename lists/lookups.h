// List lookups: is a number a friend's, is a name blocked, is a number
// blocked, which area code a number has. UI thread only.
//
// The friends, blocked-names and blocked-numbers lookups answer from the
// lists' index (lists/list_index.h), which gives what a line-by-line scan of
// the list from its start would give, in time that does not grow with the
// list; where no index can be had (memory ran out) they make that scan. The
// area-code lookup scans its file, which is short and read only.
//
// The numbers and friends lookups match exact entries (ten digits) and ranges
// (ten characters of digits and '?', at least one '?'; '?' stands for any
// digit). The first matching line in file order decides, exact or range, and
// its name is handed back the same way for both. Both answer 0 while
// ListLookupSkipped (lists/list_files.h) skips their list. A number lookup
// leaves its list's position after the line found, or at the end; the names
// lookup at the end.
#pragma once

#include <cstdint>

struct MemFile;
struct Session;

// Each lookup reads the lists of session, the one the program runs.

// 1 when number is on the friends list; the friend's name (from after the
// date word, so it begins with a blank) goes into nameBuffer (64 bytes) when
// one is given.
int IsFriend(const Session& session, const char* number, char* nameBuffer);
// 1 when a line of the blocked-names list equals name exactly, or when a
// pattern line covers it: "*X*" any name containing X, "X*" any name beginning
// with X, "*X" any name ending with X; letter case counts. A line of only '*'
// characters is never a match.
int IsBlockedName(const Session& session, const char* name);
// True for text of one or more '*' and nothing else: a names line that blocks
// no one, so the pattern entry refuses it.
bool IsStarsOnly(const char* text);
// 1 when number is on the blocked-numbers list; the entry's name from column
// 22, or "(noname)", goes into nameBuffer (64 bytes).
int IsBlockedNumber(const Session& session, const char* number, char* nameBuffer);
// The scans the index stands in for, over any list: the position of the
// first line whose entry covers wanted (already without the long-distance
// 1), or -1; and 1 when a line blocks name. They read the list from its
// start, line by line, and leave its position where they stopped.
int32_t ScanNumberLines(MemFile* list, const char* wanted);
int ScanNameLines(MemFile* list, const char* name);
// The number's area code as an integer (0 when none is known); logs the
// area's description at level 2 when the area-code file lists it.
int LookupAreaCode(const Session& session, const char* number);
// Tabs to stops every 8 columns; at most size - 1 characters, terminated.
void ExpandTabs(const char* source, char* destination, int size);
