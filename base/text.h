// Small text helpers every floor uses, on NUL-terminated single-byte text.
// Pure functions without state; any thread.
#pragma once

// Drops every trailing ch, in place.
void TrimTrailing(char* text, char ch);

// 1 when every character is "0" to "9" (an empty text too), else 0.
int IsAllDigits(const char* text);
