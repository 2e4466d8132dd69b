/*
 * Makes call histories for tests and writes them to a database. GeneratedHistory draws moments and
 * callers from a fixed number sequence, and HistoryTestRow turns each draw into a full row whose
 * local fields all derive from one UTC moment. WriteHistory stores such rows through the history
 * store's own functions.
 */
#include "support/history_fixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "history/history_store.h"

namespace {

struct Caller {
  const char* number;
  const char* name;
  int outcome;
  const char* reason;
  int weight;
};

// The last figure is the caller's share of the draws: the weights add up to 65, so the first
// caller gets about 9 calls in 65. Changing a weight or the order changes the generated histories.
const Caller kCast[] = {
    {"6135550199", "CARPET CLEANERS", HISTORY_BLOCKED, "Blocked Number: CARPET CLEANERS", 9},
    {"8005550100", "TOLL FREE SVC", HISTORY_BLOCKED, "Toll free", 6},
    {"P", "", HISTORY_BLOCKED, "Blocked Private Caller", 4},
    {"4165550142", "WIRELESS CALLER", HISTORY_BLOCKED, "Blocked Name: WIRELESS CALLER", 3},
    {"9005550111", "PRIZE LINE", HISTORY_BLOCKED, "Premium rate", 2},
    {"6475550123", "DUCT CLEANING", HISTORY_BLOCKED, "Blocked Number: DUCT CLEANING", 5},
    {"2125550166", "SURVEY INC", HISTORY_BLOCKED, "Blocked Number: SURVEY INC", 3},
    {"2895550155", "CRUISE OFFERS", HISTORY_BLOCKED, "Blocked Number: CRUISE OFFERS", 4},
    {"7055550100", "SMITH JOHN", HISTORY_ALLOWED, "", 8},
    {"5195550123", "DENTIST OFFICE", HISTORY_ALLOWED, "", 5},
    {"6135550111", "PHARMACY", HISTORY_ALLOWED, "", 4},
    {"3435550144", "O'BRIEN PAT", HISTORY_ALLOWED, "", 3},
    {"4165550100", "MOM", HISTORY_FRIEND, "Friend: MOM", 6},
    {"9055550133", "ROSSI MARIA", HISTORY_FRIEND, "Friend: MARIA", 3},
};

// A fixed sequence, so a test's history is the same at every run.
struct Random {
  unsigned long long state;
  // Gives 0 to bound - 1, so bound must not be 0. The state wraps at 64 bits by design, and the
  // result uses its upper bits because the low bits of such a sequence repeat quickly.
  unsigned Next(unsigned bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((state >> 33) % bound);
  }
};

}  // namespace

HistoryRow HistoryTestRow(long long utc, long long utcOffset, const std::string& number,
                          const std::string& name, int outcome, const std::string& reason) {
  // With the offset added first, gmtime_r yields local time whatever the machine's time zone: utc
  // 0 with offset -18000 gives 12/31/69 and 19:00:00.
  std::time_t local = static_cast<std::time_t>(utc + utcOffset);
  std::tm tm {};
  gmtime_r(&local, &tm);
  char text[32];
  HistoryRow row;
  row.utc = utc;
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100);
  row.localDate = text;
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  row.localTime = text;
  std::snprintf(text, sizeof text, "%02d%02d", tm.tm_mon + 1, tm.tm_mday);
  row.modemDate = text;
  std::snprintf(text, sizeof text, "%02d%02d", tm.tm_hour, tm.tm_min);
  row.modemTime = text;
  row.number = number;
  row.name = name;
  row.outcome = outcome;
  row.reason = reason;
  row.answered = outcome == HISTORY_BLOCKED;
  row.rings = outcome == HISTORY_BLOCKED ? 1 : 4;
  return row;
}

std::vector<HistoryRow> GeneratedHistory(int count, int days, long long newestUtc, long long utcOffset) {
  int totalWeight = 0;
  for (const Caller& c : kCast) totalWeight += c.weight;
  // The seed leaves newestUtc out, so the same count and days make the same draws at any date. One
  // row comes out even for a count of 0, and days must be at least 1 once count exceeds 1.
  Random random{static_cast<unsigned long long>(count) * 7919 + static_cast<unsigned>(days)};
  std::vector<long long> moments;
  moments.push_back(newestUtc);
  long long span = static_cast<long long>(days) * 86400;
  for (int i = 1; i < count; i++) {
    // Days of their own size: a day is drawn, then a waking hour in it.
    long long dayStart = newestUtc - span + static_cast<long long>(random.Next(static_cast<unsigned>(days))) * 86400;
    // Taking off the remainder goes back to local midnight; the moment then falls between 08:00
    // and 20:59:59 local time.
    long long at = dayStart - (dayStart + utcOffset) % 86400 + 8 * 3600 + random.Next(13 * 3600);
    moments.push_back(std::min(at, newestUtc - 1));
  }
  // Sorted oldest first, so the index below stands for age and the imported rows are the oldest
  // twentieth: 5 of 100, none of 19.
  std::sort(moments.begin(), moments.end());
  std::vector<HistoryRow> rows;
  for (size_t i = 0; i < moments.size(); i++) {
    // The walk takes off each weight passed: a pick of 16 becomes 7, then 1, and stops at the
    // third caller. A pick below the total always ends inside the table.
    unsigned pick = random.Next(static_cast<unsigned>(totalWeight));
    const Caller* caller = kCast;
    while (pick >= static_cast<unsigned>(caller->weight)) pick -= static_cast<unsigned>((caller++)->weight);
    bool imported = i < moments.size() / 20;
    rows.push_back(HistoryTestRow(moments[i], utcOffset, caller->number, caller->name,
                                  imported ? HISTORY_UNKNOWN : caller->outcome, imported ? "" : caller->reason));
  }
  return rows;
}

// Returns an empty string on success, otherwise the store's reason.
std::string WriteHistory(const std::string& path, const std::vector<HistoryRow>& rows) {
  sqlite3* db = nullptr;
  bool created = false;
  std::string why;
  if (HistoryOpenForWriting(path, &db, &created, &why) != HISTORY_OPEN_OK) return why;
  int rc = HistoryInsert(db, rows, &why);
  sqlite3_close_v2(db);
  return rc == SQLITE_OK ? "" : why;
}
