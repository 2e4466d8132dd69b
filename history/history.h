// The call history: every completed call as one row of "history.sqlite" in
// the data folder (SQLite, WAL mode), with what Vexor did about it.
//
// Two sides, each with its own connection:
//
// - The writer (HistoryStart / HistoryStop, UI thread at start-up and
//   shutdown): listens to the call events (base/call_events.h) from start to
//   stop and queues each completed call; a thread of its own below normal
//   priority inserts them. Queuing never waits on the disk: a queue that is
//   full (a disk stalled for longer than kHistoryQueue calls) drops the call
//   from the history, never from the call log.
// - Readers (HistoryReader, any thread, one reader per thread): open the file
//   read-only and query it while the writer writes (WAL lets them).
//
// Rows are kept in the order the calls completed (id); the history never
// deletes a row by itself, only HistoryPrune does.
#pragma once

#include <string>
#include <vector>

#include "base/call_events.h"

struct sqlite3;

inline constexpr char kHistoryFileName[] = "history.sqlite";

// The schema this build writes and reads (PRAGMA user_version). A file with
// a higher version is set aside and a new one started.
inline constexpr int kHistorySchemaVersion = 1;

// Calls waiting for the writer thread.
inline constexpr int kHistoryQueue = 256;

// What became of the call: CallDecision's values, and one for calls taken
// from the call log, which never said.
enum HistoryOutcome {
  HISTORY_ALLOWED = CALL_ALLOWED,
  HISTORY_BLOCKED = CALL_BLOCKED,
  HISTORY_FRIEND = CALL_FRIEND,
  HISTORY_UNKNOWN = 3,
};
inline constexpr int kHistoryOutcomes = 4;

// "allowed", "blocked", "friend", "unknown".
const char* HistoryOutcomeName(int outcome);

// How the charts (the SVG and the window's) draw the outcomes: stacked in
// this order, bottom first, each in its colour ("#rrggbb").
extern const int kHistoryChartStack[kHistoryOutcomes];
const char* HistoryOutcomeColour(int outcome);

struct HistoryRow {
  long long id = 0;        // 1, 2, ... in the order the calls completed
  long long utc = 0;       // seconds since the epoch when the call completed
  std::string localDate;   // the computer's "YYYY-MM-DD" and "HH:MM:SS" then
  std::string localTime;
  std::string modemDate;   // as the caller-ID block gave them ("MMDD", "HHMM")
  std::string modemTime;
  std::string number;      // as the modem sent it
  std::string name;
  std::string line;        // the line's name; empty while none is set
  int outcome = HISTORY_UNKNOWN;
  std::string reason;      // the screening's own text; empty for allowed
  bool answered = false;
  int rings = 0;
};

// --- The writer -------------------------------------------------------------

// Opens (or makes) the history in dataFolder (with its trailing '/'), sets
// aside a corrupt or newer one, starts the writer thread and subscribes it.
// When there is no history file yet, the call log at callLogPath (and its
// backup, callLogPath + ".backup") is read first and imported. A history that cannot be opened is
// told once in the program log and tried again with the next call: the
// start goes on either way.
void HistoryStart(const char* dataFolder, const char* callLogPath);
// Unsubscribes, writes what is queued and joins the writer.
void HistoryStop();
// Queues one call (what the subscriber does); UI thread. Never waits for the
// disk.
void HistoryPost(const CallOutcome& outcome);

// --- Reading ------------------------------------------------------------------

// Which rows a query wants. Empty / zero fields select everything.
struct HistoryFilter {
  long long sinceUtc = 0;      // rows at or after this moment
  long long beforeUtc = 0;     // rows before this moment (0: no bound)
  int outcome = -1;            // one HistoryOutcome, or -1 for all
  std::string numberPattern;   // the number, '*' any run, '?' any character
  std::string text;            // number, name or reason holding this text
  long long beforeId = 0;      // rows older than this id (paging newest first)
  int limit = 0;               // at most this many (0: all)
  long long afterId = 0;       // rows newer than this id (what came since a page)
};

struct HistoryDayCount {
  std::string day;              // "YYYY-MM-DD", local
  int count[kHistoryOutcomes];  // by HistoryOutcome
};

struct HistoryCaller {
  std::string number;
  std::string name;  // the newest name seen for the number
  int count = 0;
};

struct HistoryReasonShare {
  std::string reason;  // "" for the calls that had none (allowed)
  int count = 0;
};

struct HistoryStats {
  int total = 0;
  std::vector<HistoryDayCount> days;          // every day with a call, oldest first
  std::vector<HistoryCaller> topBlocked;      // the ten blocked most, most first
  std::vector<HistoryReasonShare> reasons;    // most first
};

class HistoryReader {
 public:
  HistoryReader() = default;
  ~HistoryReader();
  HistoryReader(const HistoryReader&) = delete;
  HistoryReader& operator=(const HistoryReader&) = delete;

  // Opens the file at path read-only; false (and Error() says why) when it
  // is missing, not a history, or of a newer schema.
  bool Open(const std::string& path);
  bool IsOpen() const { return db_ != nullptr; }
  const std::string& Error() const { return error_; }

  // Newest first.
  std::vector<HistoryRow> Query(const HistoryFilter& filter);
  long long Count(const HistoryFilter& filter);
  // Over the rows of filter (its paging fields ignored).
  HistoryStats Statistics(const HistoryFilter& filter);

 private:
  sqlite3* db_ = nullptr;
  std::string error_;
};

// The newest limit rows of the history in dataFolder, oldest first (a
// network client's replay); empty when there is no history. Any thread.
std::vector<HistoryRow> HistoryRecent(const char* dataFolder, int limit);

// --- Days and the chart -------------------------------------------------------

// The moment of a local "MM/DD/YY" and "HH:MM" or "HH:MM:SS" (20YY) as
// local wall-clock seconds since the epoch; false when they are no such
// texts.
bool HistoryLocalSeconds(const char* date, const char* time, long long* seconds);
// "YYYY-MM-DD" of a day counted from 1970-01-01.
std::string HistoryDayText(long long day);
// The calls per day of stats from firstDay to lastDay (days counted from
// 1970-01-01, local), stacked by outcome, as a standalone SVG image.
std::string HistorySvgChart(const HistoryStats& stats, long long firstDay, long long lastDay);

// Deletes the rows of calls before that moment; the number deleted, or -1
// (error says why). Any thread, while the writer runs too.
long long HistoryPrune(const std::string& path, long long beforeUtc, std::string* error);
