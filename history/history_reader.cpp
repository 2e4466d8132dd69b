// The reading side of history.h: queries, statistics, the replay's rows and
// pruning, each on a connection of its caller's.
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "history/history.h"
#include "history/history_store.h"
#include "platform/file.h"

namespace {

// Indexed by the outcome's value, so a new outcome needs its name at the matching place.
const char* const kOutcomeNames[kHistoryOutcomes] = {"allowed", "blocked", "friend", "unknown"};

// '*' and '?' are GLOB's own; a '[' of the pattern is taken as it is.
std::string GlobOf(const std::string& pattern) {
  std::string glob;
  for (char c : pattern) {
    if (c == '[') {
      // A GLOB class that holds only '[' matches that one character: "[12*" becomes "[[]12*".
      glob += "[[]";
    } else {
      glob += c;
    }
  }
  return glob;
}

// Finds the text anywhere in a column. LIKE's own characters get the backslash that the ESCAPE
// clauses below name, so "5_a" becomes "%5\_a%" and matches a real underscore.
std::string LikeOf(const std::string& text) {
  std::string like = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') like += '\\';
    like += c;
  }
  return like + "%";
}

// One statement with the WHERE clause of a filter and its values bound.
class Statement {
 public:
  // Puts the WHERE clause between head and tail, so a head may open a subquery that its tail
  // closes. Values travel as named parameters, never as part of the SQL. Without paged, the
  // filter's beforeId, afterId and limit are ignored, which is what counts and statistics need.
  Statement(sqlite3* db, const std::string& head, const HistoryFilter& filter, bool paged,
            const std::string& tail) {
    std::string where;
    auto add = [&where](const char* clause) { where += where.empty() ? " WHERE " : " AND "; where += clause; };
    // The start is included and the end is not, so two spans that meet at a moment share no call.
    // Zero means no bound.
    if (filter.sinceUtc) add("utc >= :since");
    if (filter.beforeUtc) add("utc < :before");
    // 0 is an outcome too, so only a negative value means all outcomes.
    if (filter.outcome >= 0) add("outcome = :outcome");
    if (!filter.numberPattern.empty()) add("number GLOB :glob");
    if (!filter.text.empty()) {
      add("(number LIKE :like ESCAPE '\\' OR name LIKE :like ESCAPE '\\' OR reason LIKE :like ESCAPE '\\')");
    }
    if (paged && filter.beforeId) add("id < :beforeId");
    if (paged && filter.afterId) add("id > :afterId");
    std::string sql = head + where + tail;
    if (paged && filter.limit > 0) sql += " LIMIT :limit";
    rc_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr);
    // The statement stays null here and Step then returns false, so callers see a failed query as
    // one without rows.
    if (rc_ != SQLITE_OK) return;
    // All values are offered whatever the filter holds; Bind and BindText pass over the names that
    // the SQL does not contain.
    Bind(":since", filter.sinceUtc);
    Bind(":before", filter.beforeUtc);
    Bind(":outcome", filter.outcome);
    Bind(":beforeId", filter.beforeId);
    Bind(":afterId", filter.afterId);
    Bind(":limit", filter.limit);
    BindText(":glob", GlobOf(filter.numberPattern));
    BindText(":like", LikeOf(filter.text));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Step() { return rc_ == SQLITE_OK && sqlite3_step(stmt_) == SQLITE_ROW; }
  long long Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) const {
    // The text is fetched before its length, since fetching may convert the value and so change
    // its byte count. NULL becomes an empty string.
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt_, column)) : "";
  }

 private:
  void Bind(const char* name, long long value) {
    int at = sqlite3_bind_parameter_index(stmt_, name);
    if (at) sqlite3_bind_int64(stmt_, at, value);
  }
  void BindText(const char* name, const std::string& value) {
    int at = sqlite3_bind_parameter_index(stmt_, name);
    // SQLITE_TRANSIENT makes SQLite copy the text: the strings from GlobOf and LikeOf are gone
    // before the first Step.
    if (at) sqlite3_bind_text(stmt_, at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }

  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

// RowAt reads these columns by position, so a change of order or number here must be made there
// too.
constexpr char kRowColumns[] =
    "SELECT id, utc, date(local, 'unixepoch'), time(local, 'unixepoch'), modem_date, modem_time,"
    " number, name, line, outcome, reason, answered, rings FROM calls";

HistoryRow RowAt(const Statement& s) {
  HistoryRow row;
  row.id = s.Int(0);
  row.utc = s.Int(1);
  row.localDate = s.Text(2);
  row.localTime = s.Text(3);
  row.modemDate = s.Text(4);
  row.modemTime = s.Text(5);
  row.number = s.Text(6);
  row.name = s.Text(7);
  row.line = s.Text(8);
  row.outcome = static_cast<int>(s.Int(9));
  row.reason = s.Text(10);
  row.answered = s.Int(11) != 0;
  row.rings = static_cast<int>(s.Int(12));
  return row;
}

}  // namespace

const char* HistoryOutcomeName(int outcome) {
  return outcome >= 0 && outcome < kHistoryOutcomes ? kOutcomeNames[outcome] : "unknown";
}

HistoryReader::~HistoryReader() { sqlite3_close_v2(db_); }

bool HistoryReader::Open(const std::string& path) {
  // Any earlier connection is closed first. HistoryOpenForReading clears db_ before it tries, so
  // after a failure db_ is null and the queries return nothing.
  sqlite3_close_v2(db_);
  return HistoryOpenForReading(path, &db_, &error_) == HISTORY_OPEN_OK;
}

std::vector<HistoryRow> HistoryReader::Query(const HistoryFilter& filter) {
  std::vector<HistoryRow> rows;
  if (!db_) return rows;
  // Newest first also matters with afterId and a limit: the rows that come back are then the
  // newest ones, not those next to afterId.
  Statement s(db_, kRowColumns, filter, true, " ORDER BY id DESC");
  while (s.Step()) rows.push_back(RowAt(s));
  return rows;
}

long long HistoryReader::Count(const HistoryFilter& filter) {
  if (!db_) return 0;
  Statement s(db_, "SELECT count(*) FROM calls", filter, false, "");
  return s.Step() ? s.Int(0) : 0;
}

HistoryStats HistoryReader::Statistics(const HistoryFilter& filter) {
  HistoryStats stats;
  if (!db_) return stats;
  // One read transaction, so the figures are of one and the same moment
  // while the writer goes on.
  sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
  {
    // The filter applies inside the subquery, before grouping. The outer ORDER BY keeps the rows
    // of one day together, as the loop below requires.
    Statement s(db_,
                "SELECT day, date(day * 86400, 'unixepoch'), outcome, n FROM"
                " (SELECT local / 86400 AS day, outcome, count(*) AS n FROM calls",
                filter, false, " GROUP BY day, outcome) ORDER BY day");
    long long lastDay = 0;
    while (s.Step()) {
      // The empty test is needed because day 0 would equal the starting value of lastDay, and
      // back() would then have no entry to return.
      if (stats.days.empty() || s.Int(0) != lastDay) {
        lastDay = s.Int(0);
        HistoryDayCount day{};
        day.day = s.Text(1);
        stats.days.push_back(day);
      }
      int outcome = static_cast<int>(s.Int(2));
      if (outcome < 0 || outcome >= kHistoryOutcomes) outcome = HISTORY_UNKNOWN;
      // Added rather than assigned, because several groups can end up in one slot: 2 calls with an
      // outcome out of range and 1 unknown call make 3 unknown.
      stats.days.back().count[outcome] += static_cast<int>(s.Int(3));
      stats.total += static_cast<int>(s.Int(3));
    }
  }
  {
    HistoryFilter blocked = filter;
    // Replaces the outcome the caller asked for, so this list is of blocked calls even when the
    // other figures are of another outcome.
    blocked.outcome = HISTORY_BLOCKED;
    // The bare name comes from the row of max(id): the newest name. The
    // grouping is by +number so that SQLite reads the span by its moment:
    // grouped along the number's index it would read every call ever kept.
    Statement s(db_, "SELECT number, name, count(*) AS n, max(id) FROM calls", blocked, false,
                " GROUP BY +number ORDER BY n DESC, number LIMIT 10");
    while (s.Step()) stats.topBlocked.push_back({s.Text(0), s.Text(1), static_cast<int>(s.Int(2))});
  }
  {
    Statement s(db_, "SELECT reason, count(*) AS n FROM calls", filter, false,
                " GROUP BY reason ORDER BY n DESC, reason");
    while (s.Step()) stats.reasons.push_back({s.Text(0), static_cast<int>(s.Int(1))});
  }
  // Each statement was finalized at the end of its block, so none holds the read open past this
  // point.
  sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  return stats;
}

std::vector<HistoryRow> HistoryRecent(const char* dataFolder, int limit) {
  HistoryReader reader;
  if (limit <= 0 || !reader.Open(std::string(dataFolder) + kHistoryFileName)) return {};
  HistoryFilter filter;
  filter.limit = limit;
  std::vector<HistoryRow> rows = reader.Query(filter);
  // The query gives the newest rows first; callers get them oldest first. With ids 1 to 10 and a
  // limit of 3 it reads 10, 9, 8 and returns 8, 9, 10.
  std::reverse(rows.begin(), rows.end());
  return rows;
}

long long HistoryPrune(const std::string& path, long long beforeUtc, std::string* error) {
  sqlite3* db = nullptr;
  bool created = false;
  // Checked before opening, because HistoryOpenForWriting would make a new, empty history at a
  // path that has none.
  if (!PlatPathExists(path.c_str())) {
    *error = "no history";
    return -1;
  }
  if (HistoryOpenForWriting(path, &db, &created, error) != HISTORY_OPEN_OK) return -1;
  sqlite3_stmt* stmt = nullptr;
  // A call exactly at beforeUtc stays.
  int rc = sqlite3_prepare_v2(db, "DELETE FROM calls WHERE utc < ?", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_int64(stmt, 1, beforeUtc);
    rc = sqlite3_step(stmt);
  }
  sqlite3_finalize(stmt);
  // 0 means that no call was old enough, -1 that the delete failed. The count and the message both
  // belong to the connection, so they are taken before it closes.
  long long deleted = rc == SQLITE_DONE ? sqlite3_changes64(db) : -1;
  if (deleted < 0) *error = sqlite3_errmsg(db);
  sqlite3_close_v2(db);
  return deleted;
}
