#include "history/history_import.h"

#include <cstring>

#include "base/call_log_line.h"
#include "base/whole_file.h"
#include "history/history_store.h"

namespace {

// "MM/DD/YY" "HH:MM" -> "MMDD" "HHMM", as the caller-ID block gave them.
std::string Squeezed(const char* text) {
  std::string out;
  for (const char* c = text; *c && out.size() < 4; c++) {
    if (*c != '/' && *c != ':') out += *c;
  }
  return out;
}

}  // namespace

std::vector<HistoryRow> HistoryRowsOfCallLogs(const std::vector<std::string>& paths,
                                              long long utcOffsetSeconds) {
  std::vector<HistoryRow> rows;
  for (const std::string& path : paths) {
    // A log that cannot be read (or only in part) gives what was read.
    std::string bytes;
    ReadWholeFile(path.c_str(), &bytes);
    size_t at = 0;
    while (at < bytes.size()) {
      size_t end = bytes.find('\n', at);
      if (end == std::string::npos) end = bytes.size();
      std::string line = bytes.substr(at, end - at);
      at = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      CallRecord record;
      std::memset(&record, 0, sizeof record);
      ParseCallLogLine(line.c_str(), &record);
      long long local = 0;
      if (!HistoryLocalSeconds(record.date, record.time, &local)) continue;
      HistoryRow row;
      row.utc = local - utcOffsetSeconds;
      row.localDate = record.date;
      row.localTime = record.time;
      row.modemDate = Squeezed(record.date);
      row.modemTime = Squeezed(record.time);
      row.number = record.number;
      row.name = record.name;
      row.outcome = HISTORY_UNKNOWN;
      rows.push_back(std::move(row));
    }
  }
  return rows;
}
