// Small text helpers every floor uses, on NUL-terminated single-byte text.
// Pure functions without state; any thread.
//
// Text here is single-byte in no particular code page (a caller-ID name may
// carry any byte), so letter case is that of ASCII alone and no locale ever
// takes part: a byte of 0x80 or more is never folded.
#pragma once

#include <cstddef>

// Drops every trailing ch, in place.
void TrimTrailing(char* text, char ch);

// 1 when every character is "0" to "9" (an empty text too), else 0.
int IsAllDigits(const char* text);

// "A" to "Z" as "a" to "z"; every other byte is itself.
char FoldAscii(char c);

// Orders two texts by their bytes folded with FoldAscii, compared as unsigned
// values: below 0, 0 or above 0. Folding to lower case puts "_" before the
// letters.
int CompareIgnoringCase(const char* a, const char* b);

// 1 when the length characters at text are word, ignoring ASCII case, and
// word has no more characters; else 0. text need not be terminated.
int SameIgnoringCase(const char* text, size_t length, const char* word);

// The long-distance rule: a number of exactly 11 characters that begins with
// "1" stands for its last ten. Gives the number without that "1", else the
// number itself.
const char* WithoutLongDistanceOne(const char* number);

// The same rule, in place.
void DropLongDistanceOne(char* number);
