// Small text helpers every floor uses, on single-byte text: NUL-terminated,
// or every byte of a view where the function takes one.
// Pure functions without state; any thread.
//
// Text here is single-byte in no particular code page (a caller-ID name may
// carry any byte), so letter case is that of ASCII alone and no locale ever
// takes part: a byte of 0x80 or more is never folded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// A control byte: one below 0x20 (TAB, CR and LF among them) or DEL (0x7F).
// Bytes of 0x80 and more are not: a name may come as UTF-8 or Latin-1.
bool IsControlByte(unsigned char c);

// Where the first control byte of text is, or -1 for none. A NUL counts:
// text here is every byte of the view.
long FirstControlByte(std::string_view text);

// text for a terminal: each control byte as "\x" and two lower-case hex
// digits ("\x1b" for ESC), every other byte as it is. A backslash stays a
// backslash, so a line without control bytes is shown exactly as it is.
std::string EscapeControlBytes(std::string_view text);
