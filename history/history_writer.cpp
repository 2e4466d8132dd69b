// The writer side of history.h: the queue the UI thread fills, and the
// writer thread that owns the writing connection.
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "base/call_events.h"
#include "base/log.h"
#include "history/history.h"
#include "history/history_import.h"
#include "history/history_store.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/event.h"
#include "platform/file.h"
#include "platform/mutex.h"
#include "platform/priority.h"
#include "platform/thread.h"

namespace {

// Set by HistoryStart before the writer starts.
std::string historyPath;
// The call log as it was before the writer subscribed, read by
// HistoryStart; the writer's once it runs, until it has matched it with
// the history it opened.
std::vector<HistoryLogLine> logLines;
// The calls of the call log that the history lacks, to be written before
// any call posted; the writer's.
std::vector<HistoryRow> importRows;

// Calls posted, oldest first. Guarded by queueMutex, which is held only to
// add one or to take them all, never across a write.
std::vector<HistoryRow> queue;
int queueDropped = 0;
PlatMutex* queueMutex = nullptr;
// Set while calls wait; reset by the writer, under queueMutex, as it takes
// them.
PlatEvent* queueEvent = nullptr;
PlatThread* writerThread = nullptr;
std::atomic<int> writerStop{0};

constexpr int kIdleWaitMs = 60 * 60 * 1000;
// A post waits at most this long for the writer to take the queue: taking
// it is a swap, so only a writer preempted mid-swap makes it wait at all.
constexpr int kPostLockMs = 50;
constexpr int kWriterLockMs = 24 * 60 * 60 * 1000;

HistoryRow RowOf(const CallOutcome& outcome) {
  CallRecord call = outcome.call;
  CallRecordTerminate(&call);
  HistoryRow row;
  row.utc = PlatUtcSeconds();
  row.localDate.assign(outcome.localDate, strnlen(outcome.localDate, sizeof outcome.localDate));
  row.localTime.assign(outcome.localTime, strnlen(outcome.localTime, sizeof outcome.localTime));
  row.modemDate = call.date;
  row.modemTime = call.time;
  row.number = call.number;
  row.name = call.name;
  row.line.assign(outcome.line, strnlen(outcome.line, sizeof outcome.line));
  row.outcome = outcome.decision;
  row.reason.assign(outcome.reason, strnlen(outcome.reason, sizeof outcome.reason));
  row.answered = outcome.answered;
  row.rings = outcome.rings;
  return row;
}

// The writer thread's own state.
struct Writer {
  sqlite3* db = nullptr;
  std::vector<HistoryRow> pending;  // calls not written yet, oldest first
  bool failing = false;             // told, not written since
  int lost = 0;                     // calls dropped while failing

  void Close() {
    sqlite3_close_v2(db);
    db = nullptr;
  }

  // The connection stays open for the next try, unless it never opened.
  void Failed(const std::string& why) {
    if (failing) return;
    failing = true;
    LogPrintf(kLogFile, "Error writing %s: %s; calls are kept and tried again with the next call",
              historyPath.c_str(), why.c_str());
  }

  void SetAside(const std::string& why) {
    Close();
    std::string aside = HistorySetAside(historyPath);
    if (aside.empty()) {
      Failed(why + ", and it could not be set aside");
      return;
    }
    LogPrintf(kLogFile, "%s is %s: set aside as %s, a new history started", historyPath.c_str(),
              why.c_str(), aside.c_str());
  }

  // The call log's calls after the history's newest, once per run: the
  // ones whose rows a kill kept from being committed.
  void Match() {
    if (logLines.empty()) return;
    std::vector<HistoryRow> newest;
    std::string why;
    if (HistoryNewest(db, kHistoryMatchRows, &newest, &why) != SQLITE_OK) return;
    // A history emptied by a prune keeps none of the call log's calls.
    if (!newest.empty()) {
      std::vector<std::string> keys;
      for (const HistoryRow& row : newest) keys.push_back(HistoryKeyOfRow(row));
      importRows = HistoryRowsAfter(logLines, keys);
    }
    logLines.clear();
  }

  // Opens the history when it is not open, setting a bad one aside once.
  bool Opened() {
    if (db) {
      Match();
      return true;
    }
    for (int attempt = 0; attempt < 2; attempt++) {
      bool created = false;
      std::string why;
      // The call log goes into a history made new, not into one started
      // after a bad one: that one had its calls already.
      std::vector<HistoryRow> firstRows = HistoryRowsAfter(logLines, {});
      HistoryOpenResult opened = HistoryOpenForWriting(historyPath, firstRows, &db, &created, &why);
      if (opened == HISTORY_OPEN_OK) {
        if (created) {
          logLines.clear();
        } else {
          Match();
        }
        return true;
      }
      if (opened == HISTORY_OPEN_FAILED) {
        Failed(why);
        return false;
      }
      logLines.clear();
      SetAside(why);
      if (failing) return false;
    }
    return false;
  }

  // Writes the import and the pending calls, in one transaction each.
  void Write() {
    for (int attempt = 0; attempt < 2; attempt++) {
      if (!Opened()) return;
      int rc = SQLITE_OK;
      std::string why;
      if (!importRows.empty()) {
        rc = HistoryInsert(db, importRows, &why);
        if (rc == SQLITE_OK) importRows.clear();
      }
      if (rc == SQLITE_OK && !pending.empty()) rc = HistoryInsert(db, pending, &why);
      if (rc == SQLITE_OK) {
        pending.clear();
        if (failing) {
          failing = false;
          if (lost > 0) {
            LogPrintf(kLogFile, "%s written again; %d calls were lost", historyPath.c_str(), lost);
          } else {
            LogPrintf(kLogFile, "%s written again", historyPath.c_str());
          }
          lost = 0;
        }
        return;
      }
      if (!HistoryCodeIsBad(rc)) {
        Failed(why);
        return;
      }
      SetAside("damaged (" + why + ")");
    }
  }

  void Take(std::vector<HistoryRow>* taken, int dropped) {
    for (HistoryRow& row : *taken) pending.push_back(std::move(row));
    int over = static_cast<int>(pending.size()) - kHistoryQueue;
    if (over > 0) pending.erase(pending.begin(), pending.begin() + over);
    lost += dropped + (over > 0 ? over : 0);
  }
};

void WriterBody() {
  PlatLowerThreadPriority();
  Writer writer;
  // Opened at once, so a bad history is set aside at the start, and the
  // import goes in without waiting for a call.
  writer.Write();
  for (;;) {
    PlatWaitResult woke = PlatEventWait(queueEvent, kIdleWaitMs);
    if (woke == PLAT_WAIT_TIMEOUT) continue;
    if (woke != PLAT_WAIT_OK) break;
    if (PlatMutexLock(queueMutex, kWriterLockMs) != PLAT_WAIT_OK) break;
    std::vector<HistoryRow> taken;
    taken.swap(queue);
    int dropped = queueDropped;
    queueDropped = 0;
    bool stop = writerStop.load() != 0;
    PlatEventReset(queueEvent);
    PlatMutexUnlock(queueMutex);
    writer.Take(&taken, dropped);
    if (!writer.pending.empty() || !importRows.empty()) writer.Write();
    if (stop) break;
  }
  int unwritten = static_cast<int>(writer.pending.size());
  if (unwritten > 0) {
    LogPrintf(kLogFile, "%d calls could not be written to %s", unwritten, historyPath.c_str());
  }
  writer.Close();
}

class HistoryListener : public CallSubscriber {
 public:
  void CallCompleted(const CallOutcome& outcome) override { HistoryPost(outcome); }
};
HistoryListener historyListener;

}  // namespace

void HistoryStart(const char* dataFolder, const char* callLogPath) {
  historyPath = std::string(dataFolder) + kHistoryFileName;
  writerStop.store(0);
  queue.clear();
  queueDropped = 0;
  importRows.clear();
  // Read now, before any call can be posted and written to the call log
  // as well; the backup holds the older calls.
  std::string callLog = callLogPath;
  logLines = HistoryReadCallLogs({callLog + kBackupSuffix, callLog}, PlatLocalSeconds() - PlatUtcSeconds());
  queueMutex = PlatMutexCreate();
  queueEvent = PlatEventCreate();
  writerThread = queueMutex && queueEvent ? PlatThreadCreateSuspended(WriterBody) : nullptr;
  if (!writerThread) {
    LogPrintf(kLogFile, "HistoryStart: no writer thread, rc %u; calls are not kept in %s", PlatLastError(),
              historyPath.c_str());
    HistoryStop();
    return;
  }
  PlatThreadStart(writerThread);
  SubscribeCalls(&historyListener);
}

void HistoryPost(const CallOutcome& outcome) {
  if (!writerThread) return;
  HistoryRow row = RowOf(outcome);
  if (PlatMutexLock(queueMutex, kPostLockMs) != PLAT_WAIT_OK) return;
  if (static_cast<int>(queue.size()) < kHistoryQueue) {
    queue.push_back(std::move(row));
  } else {
    queueDropped++;
  }
  PlatMutexUnlock(queueMutex);
  PlatEventSet(queueEvent);
}

void HistoryStop() {
  UnsubscribeCalls(&historyListener);
  if (writerThread) {
    // Every post came before this on this thread: the writer that sees the
    // stop has taken them.
    writerStop.store(1);
    PlatEventSet(queueEvent);
    PlatThreadJoin(writerThread);
    writerThread = nullptr;
  }
  if (queueEvent) PlatEventDestroy(queueEvent);
  if (queueMutex) PlatMutexDestroy(queueMutex);
  queueEvent = nullptr;
  queueMutex = nullptr;
  importRows.clear();
  logLines.clear();
}
