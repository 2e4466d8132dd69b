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

// A record read back from a line; fields are separated by a byte no line
// holds.
std::string KeyOfRecord(const CallRecord& record) {
  std::string key = record.number;
  key += '\n';
  key.append(record.date, strnlen(record.date, 5));  // "MM/DD"
  key += '\n';
  key += record.time;
  key += '\n';
  key += record.name;
  return key;
}

}  // namespace

std::vector<HistoryLogLine> HistoryReadCallLogs(const std::vector<std::string>& paths,
                                                long long utcOffsetSeconds) {
  std::vector<HistoryLogLine> lines;
  for (const std::string& path : paths) {
    // A log that cannot be read (or only in part) gives what was read.
    std::string bytes;
    ReadWholeFile(path.c_str(), &bytes);
    for (const std::string& text : LinesOf(bytes)) {
      CallRecord record;
      std::memset(&record, 0, sizeof record);
      ParseCallLogLine(text.c_str(), &record);
      if (record.date[0] == '\0' && record.number[0] == '\0') continue;
      HistoryLogLine line;
      line.key = KeyOfRecord(record);
      long long local = 0;
      line.usable = HistoryLocalSeconds(record.date, record.time, &local);
      if (line.usable) {
        HistoryRow& row = line.row;
        row.utc = local - utcOffsetSeconds;
        row.localDate = record.date;
        row.localTime = record.time;
        row.modemDate = Squeezed(record.date);
        row.modemTime = Squeezed(record.time);
        row.number = record.number;
        row.name = record.name;
        row.outcome = HISTORY_UNKNOWN;
      }
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

std::string HistoryKeyOfRow(const HistoryRow& row) {
  CallRecord call;
  std::memset(&call, 0, sizeof call);
  std::snprintf(call.date, sizeof call.date, "%s", row.modemDate.c_str());
  std::snprintf(call.time, sizeof call.time, "%s", row.modemTime.c_str());
  std::snprintf(call.name, sizeof call.name, "%s", row.name.c_str());
  std::snprintf(call.number, sizeof call.number, "%s", row.number.c_str());
  // The year is no part of the key: any will do.
  char line[kCallLineSize];
  FormatCallLogLine(&call, "01/01/00", line);
  CallRecord back;
  std::memset(&back, 0, sizeof back);
  ParseCallLogLine(line, &back);
  if (back.date[0] == '\0' && back.number[0] == '\0') return "";
  return KeyOfRecord(back);
}

std::vector<HistoryRow> HistoryRowsAfter(const std::vector<HistoryLogLine>& lines,
                                         const std::vector<std::string>& newestKeys) {
  std::vector<HistoryRow> rows;
  size_t from = newestKeys.empty() ? 0 : lines.size();
  bool found = false;
  for (size_t i = 0; i < newestKeys.size() && !found; i++) {
      const std::string& key = newestKeys[i];
      if (key.empty()) continue;
      size_t last = lines.size();
      while (last > 0 && lines[last - 1].key != key) last--;
      if (last == 0) continue;
      // The history's run of this key, and the call log's ending at its
      // last line: the log's lines beyond the history's count are new.
      size_t rowRun = 0;
      while (i + rowRun < newestKeys.size() && newestKeys[i + rowRun] == key) rowRun++;
      size_t lineRun = 0;
      while (lineRun < last && lines[last - 1 - lineRun].key == key) lineRun++;
      from = lineRun > rowRun ? last - (lineRun - rowRun) : last;
      found = true;
  }
  for (size_t at = from; at < lines.size(); at++) {
    if (lines[at].usable) rows.push_back(lines[at].row);
  }
  return rows;
}
