#include "history/history_store.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file.h"

namespace {

// The local wall clock is kept as seconds, not texts: a day is local / 86400
// and the texts are SQLite's date() and time() of it, with no time zone to
// apply at query time. One index on the moment serves every query by time,
// outcome filters included (they scan a range of it), and one on the number
// serves --number; a file of a million calls stays well below 150 MB.
const char kSchema[] =
    "CREATE TABLE calls ("
    " id INTEGER PRIMARY KEY,"
    " utc INTEGER NOT NULL,"
    " local INTEGER NOT NULL,"
    " modem_date TEXT NOT NULL,"
    " modem_time TEXT NOT NULL,"
    " number TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " line TEXT NOT NULL,"
    " outcome INTEGER NOT NULL,"
    " reason TEXT NOT NULL,"
    " answered INTEGER NOT NULL,"
    " rings INTEGER NOT NULL);"
    "CREATE INDEX calls_by_utc ON calls(utc);"
    "CREATE INDEX calls_by_number ON calls(number);";

// How long a writer waits for a reader's lock (a prune, a checkpoint)
// before it gives up; the call stays queued.
constexpr int kBusyMs = 2000;

std::string Message(sqlite3* db, int code) {
  const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return text ? text : sqlite3_errstr(code);
}

int IntOf(sqlite3* db, const char* sql, int* value) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    *value = sqlite3_column_int(stmt, 0);
    rc = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  return rc;
}

HistoryOpenResult Fail(sqlite3** db, int code, std::string* why) {
  *why = Message(*db, code);
  if (HistoryCodeIsBad(code)) *why = "damaged (" + *why + ")";
  sqlite3_close_v2(*db);
  *db = nullptr;
  return HistoryCodeIsBad(code) ? HISTORY_OPEN_BAD : HISTORY_OPEN_FAILED;
}

// What every connection checks: a database whose schema is ours, whole.
// Reading the schema is the first read of the file, which an SQLite header
// refuses; the quick check reads every page once.
HistoryOpenResult Check(sqlite3** db, int* version, std::string* why) {
  int rc = IntOf(*db, "PRAGMA user_version", version);
  if (rc != SQLITE_OK) return Fail(db, rc, why);
  if (*version > kHistorySchemaVersion) {
    *why = "written by a newer version (schema " + std::to_string(*version) + ")";
    sqlite3_close_v2(*db);
    *db = nullptr;
    return HISTORY_OPEN_BAD;
  }
  sqlite3_stmt* stmt = nullptr;
  rc = sqlite3_prepare_v2(*db, "PRAGMA quick_check", -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return Fail(db, rc, why);
  rc = sqlite3_step(stmt);
  std::string first;
  if (rc == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    first = text ? reinterpret_cast<const char*>(text) : "";
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW) return Fail(db, rc, why);
  if (first != "ok") {
    *why = "damaged (" + first + ")";
    sqlite3_close_v2(*db);
    *db = nullptr;
    return HISTORY_OPEN_BAD;
  }
  return HISTORY_OPEN_OK;
}

bool Digits(const char* text, size_t at, int* value) {
  if (!std::isdigit(static_cast<unsigned char>(text[at])) ||
      !std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
    return false;
  }
  *value = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return true;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long DaysFromCivil(int year, int month, int day) {
  year -= month <= 2;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int yearOfEra = year - era * 400;
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return static_cast<long long>(era) * 146097 + dayOfEra - 719468;
}

// WAL: readers go on while a call is written, and a write killed halfway
// is rolled back at the next open. NORMAL keeps every committed call
// through a kill of the program; only a power cut may lose the last ones.
// Set only once the file is known to be ours or empty.
int Journal(sqlite3* db) {
  return sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                      nullptr);
}

}  // namespace

bool HistoryCodeIsBad(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool HistoryLocalSeconds(const char* date, const char* time, long long* seconds) {
  if (std::strlen(date) != 8 || date[2] != '/' || date[5] != '/') return false;
  size_t timeLength = std::strlen(time);
  if ((timeLength != 5 && timeLength != 8) || time[2] != ':') return false;
  int month, day, year, hour, minute, second = 0;
  if (!Digits(date, 0, &month) || !Digits(date, 3, &day) || !Digits(date, 6, &year)) return false;
  if (!Digits(time, 0, &hour) || !Digits(time, 3, &minute)) return false;
  if (timeLength == 8 && (time[5] != ':' || !Digits(time, 6, &second))) return false;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  *seconds = DaysFromCivil(2000 + year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

std::string HistoryDayText(long long day) {
  // Days since the epoch to a civil date (proleptic Gregorian).
  long long z = day + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long dayOfEra = z - era * 146097;
  long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  long long mp = (5 * dayOfYear + 2) / 153;
  long long d = dayOfYear - (153 * mp + 2) / 5 + 1;
  long long m = mp < 10 ? mp + 3 : mp - 9;
  char text[24];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", yearOfEra + era * 400 + (m <= 2), m, d);
  return text;
}

HistoryOpenResult HistoryOpenForWriting(const std::string& path, sqlite3** db, bool* created,
                                        std::string* why) {
  *db = nullptr;
  *created = false;
  // Made here first, so that SQLite, which gives its WAL and shared-memory
  // files the database's own permissions, makes them 0600 too.
  if (!PlatPathExists(path.c_str())) {
    PlatFile* file = PlatFileOpen(path.c_str(), PLAT_OPEN_WRITE);
    if (!file) {
      *why = std::strerror(static_cast<int>(PlatLastError()));
      return HISTORY_OPEN_FAILED;
    }
    PlatFileClose(file);
  }
  int rc = sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) return Fail(db, rc, why);
  sqlite3_busy_timeout(*db, kBusyMs);
  int version = 0;
  HistoryOpenResult checked = Check(db, &version, why);
  if (checked != HISTORY_OPEN_OK) return checked;
  if (version == 0) {
    // A schema of none: a new file, or one whose making was killed before
    // its commit. Something else in it is not ours.
    int tables = 0;
    rc = IntOf(*db, "SELECT count(*) FROM sqlite_schema", &tables);
    if (rc != SQLITE_OK) return Fail(db, rc, why);
    if (tables != 0) {
      *why = "not a call history";
      sqlite3_close_v2(*db);
      *db = nullptr;
      return HISTORY_OPEN_BAD;
    }
    rc = Journal(*db);
    if (rc != SQLITE_OK) return Fail(db, rc, why);
    std::string make = std::string("BEGIN IMMEDIATE;") + kSchema + "PRAGMA user_version=" +
                       std::to_string(kHistorySchemaVersion) + ";COMMIT;";
    rc = sqlite3_exec(*db, make.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_exec(*db, "ROLLBACK", nullptr, nullptr, nullptr);
      return Fail(db, rc, why);
    }
    *created = true;
    return HISTORY_OPEN_OK;
  }
  rc = Journal(*db);
  if (rc != SQLITE_OK) return Fail(db, rc, why);
  return HISTORY_OPEN_OK;
}

HistoryOpenResult HistoryOpenForReading(const std::string& path, sqlite3** db, std::string* why) {
  *db = nullptr;
  if (!PlatPathExists(path.c_str())) {
    *why = "no history";
    return HISTORY_OPEN_FAILED;
  }
  int rc = sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) return Fail(db, rc, why);
  sqlite3_busy_timeout(*db, kBusyMs);
  int version = 0;
  int rc2 = IntOf(*db, "PRAGMA user_version", &version);
  if (rc2 != SQLITE_OK) return Fail(db, rc2, why);
  if (version != kHistorySchemaVersion) {
    *why = version == 0 ? "no history yet" : "written by another version (schema " + std::to_string(version) + ")";
    sqlite3_close_v2(*db);
    *db = nullptr;
    return version == 0 ? HISTORY_OPEN_FAILED : HISTORY_OPEN_BAD;
  }
  return HISTORY_OPEN_OK;
}

std::string HistorySetAside(const std::string& path) {
  char date[9], time[9];  // "MM/DD/YY", "HH:MM:SS"
  PlatLocalDateTime(date, time);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, ".bad-20%.2s%.2s%.2s-%.2s%.2s%.2s", date + 6, date, date + 3, time,
                time + 3, time + 6);
  std::string aside = path + stamp;
  for (int n = 2; PlatPathExists(aside.c_str()); n++) aside = path + stamp + "-" + std::to_string(n);
  if (!PlatFileRename(path.c_str(), aside.c_str())) return "";
  for (const char* suffix : {"-wal", "-shm"}) {
    std::string from = path + suffix;
    if (PlatPathExists(from.c_str())) PlatFileRename(from.c_str(), (aside + suffix).c_str());
  }
  return aside;
}

int HistoryInsert(sqlite3* db, const std::vector<HistoryRow>& rows, std::string* why) {
  int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    *why = Message(db, rc);
    return rc;
  }
  sqlite3_stmt* stmt = nullptr;
  rc = sqlite3_prepare_v2(db,
                          "INSERT INTO calls (utc, local, modem_date, modem_time, number, name, line,"
                          " outcome, reason, answered, rings) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                          -1, &stmt, nullptr);
  for (size_t i = 0; rc == SQLITE_OK && i < rows.size(); i++) {
    const HistoryRow& row = rows[i];
    long long local = 0;
    if (!HistoryLocalSeconds(row.localDate.c_str(), row.localTime.c_str(), &local)) local = row.utc;
    sqlite3_bind_int64(stmt, 1, row.utc);
    sqlite3_bind_int64(stmt, 2, local);
    sqlite3_bind_text(stmt, 3, row.modemDate.data(), static_cast<int>(row.modemDate.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 4, row.modemTime.data(), static_cast<int>(row.modemTime.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 5, row.number.data(), static_cast<int>(row.number.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 6, row.name.data(), static_cast<int>(row.name.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 7, row.line.data(), static_cast<int>(row.line.size()), SQLITE_STATIC);
    sqlite3_bind_int(stmt, 8, row.outcome);
    sqlite3_bind_text(stmt, 9, row.reason.data(), static_cast<int>(row.reason.size()), SQLITE_STATIC);
    sqlite3_bind_int(stmt, 10, row.answered ? 1 : 0);
    sqlite3_bind_int(stmt, 11, row.rings);
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    *why = Message(db, rc);
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return rc;
}
