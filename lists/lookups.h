// List lookups: is a number a friend's, is a name blocked, is a number
// blocked, which area code a number has. Linear scans of the open lists from
// their start on every call; nothing is cached. UI thread only.
//
// The numbers and friends lookups match exact entries (ten digits) and ranges
// (ten characters of digits and '?', at least one '?'; '?' stands for any
// digit). The first matching line in file order decides, exact or range, and
// its name is handed back the same way for both.
#pragma once

// 1 when number is on the friends list; the friend's name (from after the
// date word, so it begins with a blank) goes into nameBuffer (64 bytes) when
// one is given.
int IsFriend(const char* number, char* nameBuffer);
// 1 when a line of the blocked-names list equals name exactly, or when a
// pattern line covers it: "*X*" any name containing X, "X*" any name beginning
// with X, "*X" any name ending with X; letter case counts. A line of only '*'
// characters is never a match.
int IsBlockedName(const char* name);
// True for text of one or more '*' and nothing else: a names line that blocks
// no one, so the pattern entry refuses it.
bool IsStarsOnly(const char* text);
// 1 when number is on the blocked-numbers list; the entry's name from column
// 22, or "(noname)", goes into nameBuffer (64 bytes).
int IsBlockedNumber(const char* number, char* nameBuffer);
// The number's area code as an integer (0 when none is known); logs the
// area's description at level 2 when the area-code file lists it.
int LookupAreaCode(const char* number);
// Tabs to stops every 8 columns; at most size - 1 characters, terminated.
void ExpandTabs(const char* source, char* destination, int size);
