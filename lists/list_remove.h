// Taking entries out of the lists: the opposite of list editing's adds, for
// vexor-ctl (the window has no way to remove an entry). A removal changes the
// list in memory, where it counts from the next lookup, and writes the file
// back at once, atomically, as an add does; a list that cannot be written
// keeps the removal in memory, is marked unsaved and is tried again with the
// next change and at exit (lists/list_files.h). A removal is made on the
// file as it is on disk: ListFilesRefresh first.
//
// UI thread only, like the lists.
#pragma once

struct MemFile;

enum RemoveResult {
  REMOVE_DONE = 0,     // removed and written back
  REMOVE_ABSENT = 1,   // no such entry: nothing changed
  REMOVE_UNSAVED = 2,  // removed, but the file could not be written (merrno tells)
};

// Every line of list whose first blank-delimited word is number (ten
// characters; the numbers files' entries). Lowers count by the entries
// removed.
RemoveResult RemoveNumber(MemFile* list, const char* number, int* count);
// Every line of list that is name, byte for byte (the blocked-names file).
RemoveResult RemoveName(MemFile* list, const char* name, int* count);
