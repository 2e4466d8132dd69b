#include "net/history_replay.h"

#include <cstdio>

#include "calllog/call_log.h"
#include "history/history.h"
#include "platform/file.h"

namespace {

bool Digits(const std::string& text, size_t count) {
  if (text.size() < count) return false;
  for (size_t i = 0; i < count; i++) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// The row as a call-log line would give it back ("MM/DD/YY", "HH:MM"): the
// modem's month, day, hour and minute where it gave them, else the
// computer's ("YYYY-MM-DD", "HH:MM:SS").
ReplayedCall Replayed(const HistoryRow& row) {
  ReplayedCall call;
  std::string year = row.localDate.size() >= 4 ? row.localDate.substr(2, 2) : "  ";
  std::string month = row.localDate.size() >= 10 ? row.localDate.substr(5, 2) : "  ";
  std::string day = row.localDate.size() >= 10 ? row.localDate.substr(8, 2) : "  ";
  if (Digits(row.modemDate, 4)) {
    month = row.modemDate.substr(0, 2);
    day = row.modemDate.substr(2, 2);
  }
  std::string hour = row.localTime.substr(0, 2);
  std::string minute = row.localTime.size() >= 5 ? row.localTime.substr(3, 2) : "";
  if (Digits(row.modemTime, 4)) {
    hour = row.modemTime.substr(0, 2);
    minute = row.modemTime.substr(2, 2);
  }
  std::snprintf(call.call.date, sizeof call.call.date, "%s/%s/%s", month.c_str(), day.c_str(),
                year.c_str());
  std::snprintf(call.call.time, sizeof call.call.time, "%s:%s", hour.c_str(), minute.c_str());
  std::snprintf(call.call.number, sizeof call.call.number, "%s", row.number.c_str());
  std::snprintf(call.call.name, sizeof call.call.name, "%s", row.name.c_str());
  std::snprintf(call.line, sizeof call.line, "%s", row.line.c_str());
  // As the call went out live: HUP: only for a block that took the line.
  call.blocked = row.outcome == HISTORY_BLOCKED && row.answered;
  return call;
}

}  // namespace

HistoryReplay::HistoryReplay(const std::string& dataFolder)
    : dataFolder_(dataFolder), callLog_(dataFolder + kCallLogFileName) {}

bool HistoryReplay::Recent(int limit, std::vector<ReplayedCall>* calls) {
  calls->clear();
  if (!PlatPathExists((dataFolder_ + kHistoryFileName).c_str())) return callLog_.Recent(limit, calls);
  for (const HistoryRow& row : HistoryRecent(dataFolder_.c_str(), limit)) {
    calls->push_back(Replayed(row));
  }
  return true;
}
