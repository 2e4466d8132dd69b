// The list files: blocked numbers, blocked names and friends in the data
// folder ("block_numbers.txt", "block_names.txt", "friend_numbers.txt"), and
// the read-only area-code file named by the areacode setting.
//
// OpenLists at start-up fills the session's blockedNumbers, areaCodes,
// blockedNames, friends (nullptr: not available for the run) and its three
// counts, and
// builds the three lists' indexes (lists/list_index.h); CloseLists at
// shutdown drops the indexes, writes back what changed and frees the lists.
// Main thread.
//
// An entry added during the run is written to its file at once. A list whose
// write failed (a full or read-only disk) keeps the entry in memory, in use,
// and is marked unsaved: every later add tries it again, and so does
// CloseLists, which says in the program log and on standard error when the
// last try fails too and the entries are lost. The marks are the session's
// (ListFileState), main-thread state like the lists; a list the session's
// fields do not hold (one a test opened itself) has none.
#pragma once

#include <string>

struct MemFile;
struct Session;

// The three written lists' files in the data folder.
inline constexpr char kBlockedNumbersFileName[] = "block_numbers.txt";
inline constexpr char kBlockedNamesFileName[] = "block_names.txt";
inline constexpr char kFriendsFileName[] = "friend_numbers.txt";

// The line reader's count for every scan of a list: lines come in pieces of
// at most 127 characters.
constexpr int kListLineRead = 128;

// The session's counts (blockedNumberCount, blockedNameCount, friendCount)
// are set once when each list opens, raised by list editing, lowered by list
// removal. What they show follows the counting rules below, which see only
// part of a list; whether a numbers list is looked up at all is
// ListLookupSkipped's to say, not theirs.

int OpenLists(Session& session);
void CloseLists(Session& session);
MemFile* OpenListFile(const char* path, int create);
int CountNumbers(MemFile* file);  // numbers rule, at most 2048 lines examined
int CountNames(MemFile* file);    // non-empty lines

// Whether the numbers lookup skips list (blocked numbers or friends), whose
// count is count. While the list holds the content it was opened with, a
// count of 0 skips it, as it always has (a list whose entries have no blank
// after the number, or whose first 2048 lines hold none, counts 0). Once
// the content changed (an add, a removal, a reload) the count no longer
// decides: the lookup always looks, so what it finds follows the content
// alone and no run of changes turns it off while entries remain. A list
// that OpenLists did not open is told by its count alone.
bool ListLookupSkipped(const Session& session, const MemFile* list, int count);

// A list file changed on disk by someone else (a hand edit: another size,
// time or file) is taken again before it is used: ListFilesRefresh looks
// at the three written lists' files (one stat each) and reloads, in place
// (the MemFile and its field stay; the index is rebuilt), each one that
// changed since it was loaded or last written, with the line "<file>
// changed on disk, reloaded." in the program log and the window. A file
// gone empties its list (the next write makes it again); one that cannot
// be read leaves the list as it was. The entries of a list marked unsaved
// are lost by its reload (the line says so): the file on disk is newer. The
// decision point calls it before every decision, the list editing and
// removal before every change, so a change always goes onto what is on
// disk and never writes an older copy over a newer file; CloseLists calls
// it before writing back. Lists that OpenLists did not open are left alone.
void ListFilesRefresh(Session& session);
// Reloads the three written lists whether or not their files changed (a
// list marked unsaved whose file has not changed keeps its entries), and
// opens the area-code file again from the areacode setting as it is now:
// for a reload asked for by the user, after the settings were read again.
// The line is logged only for a file that did change. An area-code file
// that cannot be opened is told to the caller instead of in a box: the
// box's text ("Error opening PATH, errno = N"), else "".
std::string ListFilesReload(Session& session);

// Writes one changed list back to its file at once (atomically), so an entry
// the user was told about survives a crash. 1 when written or unchanged; 0
// when it could not be written (merrno tells) or there is no list.
int SaveList(Session& session, MemFile* file);

// After an entry went into list: writes every list marked unsaved, then list
// itself. 1 when list is on disk; 0 when it is not (merrno tells), and it is
// marked unsaved. The other lists' failures are not told again; a list that
// is written after all is logged once.
int SaveListAfterAdd(Session& session, MemFile* list);
