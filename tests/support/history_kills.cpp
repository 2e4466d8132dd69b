#include "support/history_kills.h"

#include <sqlite3.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "base/call_log_line.h"
#include "support/temp_dir.h"

namespace {

const char kBlocked[] = "6135550199";
const char kFriend[] = "4165550100";

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Each call has a moment of its own (its caller-ID date and time count up
// from call to call), so a line and its row are found by it alone: names
// may be missing when calls follow each other this closely.
std::string Moment(int call) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d %02d%02d", call / 1440 / 28 % 12 + 1, call / 1440 % 28 + 1,
                call / 60 % 24, call % 60);
  return text;
}

std::vector<std::string> CallLogMoments(const std::string& path) {
  std::vector<std::string> moments;
  std::string bytes = ReadFileBytes(path);
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    CallRecord record{};
    if (!ParseCallLogLine(line.c_str(), &record)) continue;
    std::string date = record.date, time = record.time;
    if (date.size() == 8 && time.size() == 5) {
      moments.push_back(date.substr(0, 2) + date.substr(3, 2) + " " + time.substr(0, 2) + time.substr(3, 2));
    }
  }
  return moments;
}

struct Row {
  std::string number;
  std::string moment;
  int outcome;
};

}  // namespace

KillRounds::KillRounds(VexorRun& run, ModemSim& sim, unsigned seed) : run_(run), sim_(sim), random_(seed) {
  run_.WriteData("block_numbers.txt", std::string(kBlocked) + "  03/21/24  SPAM CALLER\r\n");
  run_.WriteData("friend_numbers.txt", std::string(kFriend) + "  03/21/24  MOM\r\n");
  run_.MapPorts({{1, sim_.Device()}});
  run_.Settings(1);
}

pid_t KillRounds::StartOnline(std::string* why) {
  // Each run's log alone, so its "Running Online" is the one waited for.
  std::remove(run_.DataFile("vexor_log.txt").c_str());
  std::remove(run_.DataFile("vexor_log.txt.backup").c_str());
  size_t errorsBefore = run_.Errors().size();
  pid_t pid = run_.StartProgram("vexord");
  if (pid <= 0 || !run_.WaitForLog("Running Online", 20000)) {
    *why = "not online; its log:\n" + run_.Log() + "its standard error:\n" + run_.Errors().substr(errorsBefore) +
           "its state: " + ReadFileBytes("/proc/" + std::to_string(pid) + "/stat") + "\n" +
           ReadFileBytes("/proc/" + std::to_string(pid) + "/wchan");
    if (pid > 0) run_.Stop(pid, SIGKILL);
    return -1;
  }
  return pid;
}

bool KillRounds::Round(std::string* why) {
  pid_t pid = StartOnline(why);
  if (pid <= 0) return false;
  // Calls one after the other until the kill, which lands anywhere from
  // before the first is complete to well after the last is written.
  long long killAt = SteadyNowMs() + std::uniform_int_distribution<int>(0, 30)(random_);
  for (int i = 0; i < 20 && SteadyNowMs() < killAt; i++) {
    int kind = std::uniform_int_distribution<int>(0, 3)(random_);
    std::string number = kind == 0 ? kBlocked : kind == 1 ? kFriend : "90555" + std::to_string(10000 + calls_);
    std::string moment = Moment(calls_);
    std::string name = "CALL " + std::to_string(calls_++);
    sim_.Command("raw \\r\\nDATE = " + moment.substr(0, 4) + "\\r\\nTIME = " + moment.substr(5) +
                 "\\r\\nNMBR = " + number + "\\r\\nNAME = " + name + "\\r\\n\\r\\n");
  }
  while (SteadyNowMs() < killAt) SleepMs(1);
  run_.Stop(pid, SIGKILL);
  return true;
}

KillCheck KillRounds::Check(std::string* why) {
  KillCheck check;
  pid_t pid = StartOnline(why);
  if (pid <= 0) {
    check.faults.push_back("the last start did not come online");
    return check;
  }
  if (run_.Stop(pid) != 0) check.faults.push_back("the last run did not end cleanly");

  std::vector<std::string> lines = CallLogMoments(run_.DataFile("call_log.txt.backup"));
  for (const std::string& name : CallLogMoments(run_.DataFile("call_log.txt"))) lines.push_back(name);
  check.lines = static_cast<int>(lines.size());

  std::vector<Row> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(run_.DataFile("history.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        check.integrity += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      }
    }
    sqlite3_finalize(stmt);
    if (sqlite3_prepare_v2(db, "SELECT number, modem_date || ' ' || modem_time, outcome FROM calls ORDER BY id", -1, &stmt, nullptr) ==
        SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                        reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                        sqlite3_column_int(stmt, 2)});
      }
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  check.rows = static_cast<int>(rows.size());

  // Each call-log line has its row, and no call more rows than lines
  // (one for a call whose line the kill kept from being written); the
  // outcome, when known, the one its number gets; the rows in the call
  // log's order.
  std::map<std::string, std::vector<size_t>> rowsOf;
  std::map<std::string, int> linesOf;
  for (const std::string& moment : lines) linesOf[moment]++;
  for (size_t i = 0; i < rows.size(); i++) {
    const Row& row = rows[i];
    rowsOf[row.moment].push_back(i);
    if (row.outcome == 3) {
      check.unknown++;
      continue;
    }
    int expected = row.number == kBlocked ? 1 : row.number == kFriend ? 2 : 0;
    if (row.outcome != expected) {
      check.faults.push_back("the call of " + row.moment + " has outcome " + std::to_string(row.outcome) +
                             ", not " + std::to_string(expected));
    }
  }
  for (const auto& [moment, at] : rowsOf) {
    int logged = linesOf.count(moment) ? linesOf[moment] : 0;
    if (static_cast<int>(at.size()) <= std::max(logged, 1)) continue;
    // Rows of other numbers or outcomes are calls the program published,
    // one row each: calls this close together can run into each other and
    // come out with one moment. A row taken from the call log among them,
    // or two alike, is a call written twice.
    bool twice = false;
    for (size_t i : at) {
      twice = twice || rows[i].outcome == 3;
      for (size_t k : at) {
        twice = twice || (k > i && rows[k].number == rows[i].number && rows[k].outcome == rows[i].outcome);
      }
    }
    if (!twice) {
      check.repeated++;
    } else {
      std::string outcomes;
      for (size_t i : at) outcomes += " " + std::to_string(rows[i].outcome);
      check.faults.push_back("the call of " + moment + " has " + std::to_string(at.size()) + " rows (outcomes" +
                             outcomes + ") for " + std::to_string(logged) + " call-log lines");
    }
  }
  // The k-th line of a moment goes with its k-th row: two calls can share
  // a moment when one took the next one's date.
  std::map<std::string, size_t> used;
  size_t previous = 0;
  for (size_t i = 0; i < lines.size(); i++) {
    auto found = rowsOf.find(lines[i]);
    size_t k = used[lines[i]]++;
    if (found == rowsOf.end() || k >= found->second.size()) {
      check.faults.push_back("the call of " + lines[i] + " is in the call log but has no row");
      continue;
    }
    size_t row = found->second[k];
    if (i > 0 && row < previous) {
      check.faults.push_back("the call of " + lines[i] + " (row " + std::to_string(row + 1) +
                             ") is out of order: the line before it, " + lines[i - 1] + ", has row " +
                             std::to_string(previous + 1));
    }
    previous = row;
  }
  return check;
}
