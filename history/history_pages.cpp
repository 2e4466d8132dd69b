/*
 * Keeps a growing run of history rows, newest first, and prepares rows and statistics for display.
 * The ids at the two ends of rows_ tell where to read on: NextPage asks below the last, NewerRows
 * above the first, both through reader_ with filter_. Neither adds to rows_, so the caller must
 * pass the result to Append or Prepend before asking again, or it gets the same rows twice. The
 * free functions turn moments into local day numbers, give every day of a span a count and format
 * a row as a call-log line.
 */
#include "history/history_pages.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <utility>

#include "base/call_log_line.h"
#include "base/call_record.h"
#include "platform/clock.h"

namespace {

constexpr long long kDay = 86400;

template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
  // Text too long for the field is cut, and the field still ends in a zero byte.
  std::snprintf(field, N, "%s", text.c_str());
}

}  // namespace

bool HistoryPages::Open(const std::string& path) {
  rows_.clear();
  atEnd_ = false;
  return reader_.Open(path);
}

void HistoryPages::SetFilter(const HistoryFilter& filter) {
  filter_ = filter;
  // NewerRows sets only afterId and limit, so a beforeId left in here would hide rows from it.
  filter_.beforeId = 0;
  filter_.limit = 0;
  rows_.clear();
  atEnd_ = false;
}

int HistoryPages::FetchMore(int count) {
  std::vector<HistoryRow> page = NextPage(count);
  int got = static_cast<int>(page.size());
  Append(std::move(page));
  return got;
}

std::vector<HistoryRow> HistoryPages::NextPage(int count) {
  if (!CanFetchMore() || count <= 0) return {};
  HistoryFilter page = filter_;
  page.beforeId = rows_.empty() ? 0 : rows_.back().id;
  page.limit = count;
  std::vector<HistoryRow> more = reader_.Query(page);
  // A page shorter than asked for is the last one.
  if (static_cast<int>(more.size()) < count) atEnd_ = true;
  return more;
}

void HistoryPages::Append(std::vector<HistoryRow> page) {
  rows_.insert(rows_.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
}

std::vector<HistoryRow> HistoryPages::NewerRows(int most) {
  if (!reader_.IsOpen() || most <= 0) return {};
  HistoryFilter newer = filter_;
  newer.afterId = rows_.empty() ? 0 : rows_.front().id;
  newer.limit = most;
  return reader_.Query(newer);
}

void HistoryPages::Prepend(std::vector<HistoryRow> newer) {
  rows_.insert(rows_.begin(), std::make_move_iterator(newer.begin()), std::make_move_iterator(newer.end()));
}

HistorySpan HistorySpanSince(long long sinceUtc) {
  HistorySpan span;
  span.sinceUtc = sinceUtc;
  long long local = PlatLocalSeconds();
  long long offset = local - PlatUtcSeconds();
  // Moved to local time before dividing: with an offset of 3600, 23:30 UTC already counts as the
  // next day.
  span.firstDay = (sinceUtc + offset) / kDay;
  span.lastDay = local / kDay;
  return span;
}

HistorySpan HistorySpanOfDays(int days) { return HistorySpanSince(PlatUtcSeconds() - days * kDay); }

std::vector<HistoryDayCount> HistoryDaysOfSpan(const HistoryStats& stats, const HistorySpan& span) {
  std::map<std::string, const HistoryDayCount*> byDay;
  // The map points into stats.days, which outlives it here.
  for (const HistoryDayCount& day : stats.days) byDay[day.day] = &day;
  std::vector<HistoryDayCount> days;
  for (long long d = span.firstDay; d <= span.lastDay; d++) {
    HistoryDayCount day{};
    day.day = HistoryDayText(d);
    auto found = byDay.find(day.day);
    if (found != byDay.end()) day = *found->second;
    days.push_back(day);
  }
  return days;
}

std::string HistoryCallLogLine(const HistoryRow& row) {
  CallRecord record;
  std::memset(&record, 0, sizeof record);
  CopyField(record.date, row.modemDate);
  CopyField(record.time, row.modemTime);
  CopyField(record.name, row.name);
  CopyField(record.number, row.number);
  // The year of the line is the call's own, not the one of today.
  char today[16] = "00/00/00";
  // "2024-03-07" becomes "03/07/24"; a date of another length leaves the zeros.
  if (row.localDate.size() == 10) {
    std::snprintf(today, sizeof today, "%.2s/%.2s/%.2s", row.localDate.c_str() + 5,
                  row.localDate.c_str() + 8, row.localDate.c_str() + 2);
  }
  char line[kCallLineSize];
  FormatCallLogLine(&record, today, line);
  return line;
}
