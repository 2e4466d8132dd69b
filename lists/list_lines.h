// What one line of a list is: the rules that the line-by-line scans of the
// lookups and the lists' index (lists/list_index.h) both apply, kept here
// once so that the two cannot come to disagree.
//
// A "line" is what the line reader gives (mgets, count kListLineRead): a
// piece of at most 127 characters, read as a terminated text. Pure functions
// of their arguments; any thread.
#pragma once

#include <cstddef>

// A numbers or friends entry: a first word of exactly ten characters, each a
// digit or the range wildcard '?', then a blank or the end of the line. All
// digits is an exact entry; with a '?' it is a range.
bool IsNumberEntry(const char* line);
// The entry line covers the whole of the normalised number: the same byte at
// each of the ten places, or a '?' of the entry over a digit. A wanted number
// that is itself a range therefore finds only ranges at least as wide at
// every place (the identical one included), never an exact entry.
bool EntryCovers(const char* line, const char* number);

// A blocked-names line: an exact name, or a pattern by the '*' at its ends.
enum NameLineKind {
  NAME_LINE_NONE,      // stars alone: would match every caller, so matches none
  NAME_LINE_EXACT,     // no '*' at either end: the whole name, as it always was
  NAME_LINE_BEGINS,    // "X*": names beginning with X
  NAME_LINE_ENDS,      // "*X": names ending with X
  NAME_LINE_CONTAINS,  // "*X*": names containing X
};

// The line's kind and its core: the line without the stars at its ends
// (stars inside are plain characters), pointing into line. For an exact line
// the core is the whole line.
struct NameLine {
  NameLineKind kind;
  const char* core;
  size_t length;
};
NameLine ReadNameLine(const char* line);
// Whether the line blocks the name (nameLength characters); letter case counts.
bool NameLineMatches(const NameLine& line, const char* name, size_t nameLength);
