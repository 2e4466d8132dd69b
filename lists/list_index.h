// The lists' index: what a line-by-line scan of a list would find, answered
// without reading the list, so that a lookup costs the same at any list size.
//
// A numbers index keeps, for every entry line (exact or range), the ten
// characters as a 40-bit code and the piece's position; entries are grouped by
// which of the ten places are digits (exact entries are one group, each
// layout of '?' another) and sorted within a group, so a number is one
// binary search per group, and the smallest position found is the first
// matching line in file order. A names index keeps the exact lines and the
// cores of the three pattern kinds in hash sets; a name is one look-up for
// the exact lines and one per prefix, suffix or substring of the name whose
// length some core has.
//
// The index is made of what the line reader gives (mgets, count
// kListLineRead), piece by piece, through the same line rules as the scans
// (lists/list_lines.h), so its answers are the scan's: the same line found,
// the same empty piece at the start of a file that begins with a line end.
//
// Ownership and freshness: this file keeps one index per list (and kind) in
// a small table of its own, keyed by the MemFile's address and serial; it is
// never inside the MemFile. OpenLists builds the three lists' indexes and
// CloseLists drops them. Every content change of an indexed list must be told
// with ListIndexEdited right after it (list editing does so after each
// insertion; a removal must do so too, see ListIndexRemoved): the index is
// then brought in step in place, in time proportional to the number of
// entries, without reading the list again. A change that was not told (the
// file's edit count moved on) and a new list at a freed one's address (its
// serial differs) are caught by the next query, which builds the index
// afresh from the list; a change told that does not fit (more than one
// change since, a length that does not add up) is built afresh at once. So
// the index never answers for content it does not reflect, only more slowly.
//
// Memory (measured, bench/README.md): 12 bytes per number entry, so 1.3 MB
// for a 4.1 MB list of 110,000 entries; about 90 bytes per blocked-names
// line. When memory for an index runs out, that list's index is given up
// until its content next changes, and the queries answer "no index" (the
// lookups then scan, as they always did).
//
// Threads: none of its own; the table and every index are used on the UI
// thread only, like the lists themselves (start-up, the tick, menu commands,
// shutdown).
#pragma once

#include <cstdint>

struct MemFile;

enum ListIndexKind {
  LIST_INDEX_NUMBERS,  // blocked numbers, friends
  LIST_INDEX_NAMES,    // blocked names
};

// A query's answer when there is no index to give it (memory ran out).
constexpr int32_t kListIndexNone = -2;

// Builds the list's index of that kind afresh (replacing any); nothing for
// nullptr. At load; the queries also build one when there is none.
void ListIndexBuild(MemFile* list, ListIndexKind kind);
// Forgets the list's indexes and frees their memory; before the list is
// freed (a freed list's index would only be rebuilt, never misread).
void ListIndexDrop(const MemFile* list);

// After one content change of list: the bytes at..at+removed of the old
// content were replaced by at..at+inserted of the new one (minsert: removed
// 0; mdelline or mdelete: inserted 0; mputs: both). Any single contiguous
// change may be told, at a line start or not: the lines it touches are read
// again, the entries after it move by inserted - removed. Nothing for a list
// without an index; an index whose list changed more than once since, or
// whose length does not add up, is built afresh instead.
void ListIndexEdited(MemFile* list, int32_t at, int32_t removed, int32_t inserted);
// The two usual cases: count bytes inserted at at (minsert moves the position
// past them, so count = mtell after - at), or removed at at (mdelline at a
// line's start removes the line and its line ends: count = mlength before -
// mlength after).
inline void ListIndexInserted(MemFile* list, int32_t at, int32_t count) {
  ListIndexEdited(list, at, 0, count);
}
inline void ListIndexRemoved(MemFile* list, int32_t at, int32_t count) {
  ListIndexEdited(list, at, count, 0);
}

// The position of the first line of list (a numbers list) whose entry covers
// number (already without the long-distance 1), as EntryCovers decides: -1
// for none, kListIndexNone without an index. The list's position is kept.
int32_t ListIndexFirstNumber(MemFile* list, const char* number);
// 1 when a line of list (a names list) blocks name, as NameLineMatches
// decides; 0 when none does; kListIndexNone without an index. The list's
// position is kept.
int32_t ListIndexNameMatches(MemFile* list, const char* name);

// Test and benchmark seams. The number of full builds made so far (at load,
// or for a change not told); and, when set to n > 0, the n-th build from now
// fails as if memory ran out (0, the default, never fails).
int ListIndexBuilds();
extern int listIndexFailBuild;
