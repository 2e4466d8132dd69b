// The reading side of history.h: queries, statistics, the replay's rows and
// pruning, each on a connection of its caller's.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "history/history.h"
#include "history/history_store.h"
#include "platform/file.h"

namespace {

const char* const kOutcomeNames[kHistoryOutcomes] = {"allowed", "blocked", "friend", "unknown"};

// '*' and '?' are GLOB's own; a '[' of the pattern is taken as it is.
std::string GlobOf(const std::string& pattern) {
  std::string glob;
  for (char c : pattern) {
    if (c == '[') {
      glob += "[[]";
    } else {
      glob += c;
    }
  }
  return glob;
}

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
  Statement(sqlite3* db, const std::string& head, const HistoryFilter& filter, bool paged,
            const std::string& tail) {
    std::string where;
    auto add = [&where](const char* clause) { where += where.empty() ? " WHERE " : " AND "; where += clause; };
    // The calls since a moment are a range of ids from the first of them
    // on: found in the index on the moment, then read in the table's own
    // order, which the newest-first order and a page's limit walk without
    // a sort. Its first id is that of the oldest call since then, so one
    // written while the clock stood earlier is not missed.
    if (filter.sinceUtc) {
      add("id >= (SELECT min(id) FROM calls INDEXED BY calls_by_utc WHERE utc >= :since)");
      add("+utc >= :since");
    }
    if (filter.beforeUtc) add("utc < :before");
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
    if (rc_ != SQLITE_OK) return;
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
    std::string text;
    TextInto(column, &text);
    return text;
  }
  // Into a string kept from row to row: no allocation once it has room.
  void TextInto(int column, std::string* out) const {
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    if (text) {
      out->assign(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt_, column));
    } else {
      out->clear();
    }
  }

 private:
  void Bind(const char* name, long long value) {
    int at = sqlite3_bind_parameter_index(stmt_, name);
    if (at) sqlite3_bind_int64(stmt_, at, value);
  }
  void BindText(const char* name, const std::string& value) {
    int at = sqlite3_bind_parameter_index(stmt_, name);
    if (at) sqlite3_bind_text(stmt_, at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }

  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

constexpr char kRowColumns[] =
    "SELECT id, utc, local, modem_date, modem_time,"
    " number, name, line, outcome, reason, answered, rings FROM calls";

// Every field of *row from the statement's row; its strings keep their room.
void RowAt(const Statement& s, HistoryRow* row) {
  row->id = s.Int(0);
  row->utc = s.Int(1);
  // The texts of the local moment made here: SQLite's date() and time()
  // would cost more than the rest of the row.
  long long local = s.Int(2);
  long long day = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  int inDay = static_cast<int>(local - day * 86400);
  row->localDate = HistoryDayText(day);
  char time[12];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", inDay / 3600, inDay / 60 % 60, inDay % 60);
  row->localTime = time;
  s.TextInto(3, &row->modemDate);
  s.TextInto(4, &row->modemTime);
  s.TextInto(5, &row->number);
  s.TextInto(6, &row->name);
  s.TextInto(7, &row->line);
  row->outcome = static_cast<int>(s.Int(8));
  s.TextInto(9, &row->reason);
  row->answered = s.Int(10) != 0;
  row->rings = static_cast<int>(s.Int(11));
}

}  // namespace

const char* HistoryOutcomeName(int outcome) {
  return outcome >= 0 && outcome < kHistoryOutcomes ? kOutcomeNames[outcome] : "unknown";
}

HistoryReader::~HistoryReader() { sqlite3_close_v2(db_); }

bool HistoryReader::Open(const std::string& path) {
  sqlite3_close_v2(db_);
  return HistoryOpenForReading(path, &db_, &error_) == HISTORY_OPEN_OK;
}

std::vector<HistoryRow> HistoryReader::Query(const HistoryFilter& filter) {
  std::vector<HistoryRow> rows;
  if (!db_) return rows;
  Statement s(db_, kRowColumns, filter, true, " ORDER BY id DESC");
  while (s.Step()) {
    rows.emplace_back();
    RowAt(s, &rows.back());
  }
  return rows;
}

void HistoryReader::EachOldestFirst(const HistoryFilter& filter,
                                    const std::function<void(const HistoryRow&)>& each) {
  if (!db_) return;
  // A limit keeps the newest rows: those few are read newest first.
  if (filter.limit > 0) {
    std::vector<HistoryRow> rows = Query(filter);
    for (size_t i = rows.size(); i-- > 0;) each(rows[i]);
    return;
  }
  Statement s(db_, kRowColumns, filter, true, " ORDER BY id");
  HistoryRow row;
  while (s.Step()) {
    RowAt(s, &row);
    each(row);
  }
}

long long HistoryReader::Count(const HistoryFilter& filter) {
  if (!db_) return 0;
  Statement s(db_, "SELECT count(*) FROM calls", filter, false, "");
  return s.Step() ? s.Int(0) : 0;
}

HistoryStats HistoryReader::Statistics(const HistoryFilter& filter) {
  HistoryStats stats;
  if (!db_) return stats;
  // One pass over the calls counts all three, and one statement sees one
  // moment of the file while the writer goes on: a grouping of its own for
  // each would read them three times, and one by number reads every call
  // through that index.
  std::map<long long, HistoryDayCount> days;
  struct Blocked {
    int count = 0;
    long long newestId = 0;
    std::string name;
  };
  std::unordered_map<std::string, Blocked> blocked;
  std::unordered_map<std::string, int> reasons;
  {
    Statement s(db_, "SELECT local / 86400, outcome, number, name, reason, id FROM calls", filter, false, "");
    std::string number, reason;
    while (s.Step()) {
      long long day = s.Int(0);
      auto [at, added] = days.try_emplace(day);
      if (added) at->second.day = HistoryDayText(day);
      int outcome = static_cast<int>(s.Int(1));
      if (outcome < 0 || outcome >= kHistoryOutcomes) outcome = HISTORY_UNKNOWN;
      at->second.count[outcome]++;
      stats.total++;
      if (outcome == HISTORY_BLOCKED) {
        s.TextInto(2, &number);
        Blocked& caller = blocked[number];
        caller.count++;
        long long id = s.Int(5);
        if (id > caller.newestId) {
          caller.newestId = id;
          caller.name = s.Text(3);
        }
      }
      s.TextInto(4, &reason);
      reasons[reason]++;
    }
  }
  for (auto& [day, count] : days) stats.days.push_back(std::move(count));
  for (auto& [number, caller] : blocked) stats.topBlocked.push_back({number, std::move(caller.name), caller.count});
  std::sort(stats.topBlocked.begin(), stats.topBlocked.end(), [](const HistoryCaller& a, const HistoryCaller& b) {
    return a.count != b.count ? a.count > b.count : a.number < b.number;
  });
  if (stats.topBlocked.size() > 10) stats.topBlocked.resize(10);
  for (auto& [reason, count] : reasons) stats.reasons.push_back({reason, count});
  std::sort(stats.reasons.begin(), stats.reasons.end(),
            [](const HistoryReasonShare& a, const HistoryReasonShare& b) {
              return a.count != b.count ? a.count > b.count : a.reason < b.reason;
            });
  return stats;
}

std::vector<HistoryRow> HistoryRecent(const char* dataFolder, int limit) {
  HistoryReader reader;
  if (limit <= 0 || !reader.Open(std::string(dataFolder) + kHistoryFileName)) return {};
  HistoryFilter filter;
  filter.limit = limit;
  std::vector<HistoryRow> rows = reader.Query(filter);
  std::reverse(rows.begin(), rows.end());
  return rows;
}

long long HistoryPrune(const std::string& path, long long beforeUtc, std::string* error) {
  sqlite3* db = nullptr;
  bool created = false;
  if (!PlatPathExists(path.c_str())) {
    *error = "no history";
    return -1;
  }
  if (HistoryOpenForWriting(path, {}, &db, &created, error) != HISTORY_OPEN_OK) return -1;
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "DELETE FROM calls WHERE utc < ?", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_int64(stmt, 1, beforeUtc);
    rc = sqlite3_step(stmt);
  }
  sqlite3_finalize(stmt);
  long long deleted = rc == SQLITE_DONE ? sqlite3_changes64(db) : -1;
  if (deleted < 0) *error = sqlite3_errmsg(db);
  sqlite3_close_v2(db);
  return deleted;
}
