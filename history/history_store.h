// The history file itself, for the writer thread and the readers of this
// floor: the schema, opening it (making it 0600 like every file of the data
// folder), setting a bad one aside, inserting rows. Not for other floors:
// they use history.h.
//
// One connection per thread; these functions keep no state of their own.
#pragma once

#include <string>
#include <vector>

#include "history/history.h"

enum HistoryOpenResult {
  HISTORY_OPEN_OK,
  HISTORY_OPEN_FAILED,  // cannot be opened or made now (room, rights): try later
  HISTORY_OPEN_BAD,     // not a history, damaged or of a newer schema: set it aside
};

// Opens the file at path for writing, making it and its schema when it is
// missing or empty. *created tells whether the schema was made now (a new
// history: the call log is to be imported into it). On failure *db is
// nullptr and *why says what went wrong.
HistoryOpenResult HistoryOpenForWriting(const std::string& path, sqlite3** db, bool* created,
                                        std::string* why);

// Opens the file at path read-only; the same results, never making anything.
HistoryOpenResult HistoryOpenForReading(const std::string& path, sqlite3** db, std::string* why);

// Renames the file at path (and its WAL and shared-memory files, which
// belong to it) to path + ".bad-YYYYMMDD-HHMMSS" (local time), with "-2",
// "-3", ... added when that name is taken. The new name, or "" when the
// rename failed.
std::string HistorySetAside(const std::string& path);

// Inserts rows in one transaction: all or none. An SQLite result code;
// *why says what went wrong.
int HistoryInsert(sqlite3* db, const std::vector<HistoryRow>& rows, std::string* why);

// Whether a result code says the file is damaged or no database.
bool HistoryCodeIsBad(int code);
