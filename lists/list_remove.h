// Taking entries out of the lists: the opposite of list editing's adds, for
// vexor-ctl (the window has no way to remove an entry). A removal changes the
// list in memory, where it counts from the next lookup, and writes the file
// back at once, atomically, as an add does; a list that cannot be written
// keeps the removal in memory, is marked unsaved and is tried again with the
// next change and at exit (lists/list_files.h). A removal is made on the
// file as it is on disk: ListFilesRefresh first.
//
// Each gives its EditResult (lists/edit_result.h): kRemoved, saved or not
// (the text "... removed from database." or "... removed, but could not be
// saved, errno = N"), kNotListed ("... is not in the database.") for an
// entry that is not there or could not be one, or kNoList for no list.
//
// UI thread only, like the lists.
#pragma once

#include "lists/edit_result.h"

struct MemFile;
struct Session;

// Every line of list whose first blank-delimited word is number (ten
// characters; the numbers files' entries). Lowers count by the entries
// removed.
EditResult RemoveNumber(Session& session, MemFile* list, const char* number, int* count);
// Every line of list that is name, byte for byte (the blocked-names file).
EditResult RemoveName(Session& session, MemFile* list, const char* name, int* count);
