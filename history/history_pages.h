// What the window's history views read, without Qt: the rows of a filter a
// page at a time, newest first, and the span of the statistics. The table
// model (ui/history_model.h) and vexor-ctl take their figures from here and
// from HistoryReader, so both show the same ones.
//
// A HistoryPages belongs to the thread that made it (the UI thread for the
// window); it holds its own reader connection.
#pragma once

#include <string>
#include <vector>

#include "history/history.h"

// Keyset paging: each page asks for the rows older than the oldest one held
// (the id, which is the order of the calls), so a page costs the same at the
// millionth row as at the first, and rows the writer adds meanwhile never
// shift what is held.
class HistoryPages {
 public:
  // Opens the history at path; false (Error() says why) when it cannot be read.
  bool Open(const std::string& path);
  const std::string& Error() const { return reader_.Error(); }

  // Starts again from the newest row with this filter (its paging fields are
  // the pages' own). Holds no rows until the first FetchMore.
  void SetFilter(const HistoryFilter& filter);
  const HistoryFilter& Filter() const { return filter_; }

  // Whether rows older than the ones held may still be there.
  bool CanFetchMore() const { return !atEnd_ && reader_.IsOpen(); }
  // Reads up to count more rows (older ones) onto the end; how many came.
  int FetchMore(int count);
  // The same in two steps, for a caller that announces the rows between
  // reading and holding them: the next page, read but not yet held (it ends
  // the fetching when short), then that page onto the end.
  std::vector<HistoryRow> NextPage(int count);
  void Append(std::vector<HistoryRow> page);

  // The rows of the filter that came after the newest one held (all of them
  // while none is held), newest first, at most most of them; then those
  // onto the front. A page of most rows may have more behind it: start
  // again (SetFilter) rather than hold a gap.
  std::vector<HistoryRow> NewerRows(int most);
  void Prepend(std::vector<HistoryRow> newer);

  const std::vector<HistoryRow>& Rows() const { return rows_; }

 private:
  HistoryReader reader_;
  HistoryFilter filter_;
  std::vector<HistoryRow> rows_;
  bool atEnd_ = false;
};

// The statistics over the last days days up to now: the filter's sinceUtc
// and the first and last local day (counted from 1970-01-01) of the chart.
struct HistorySpan {
  long long sinceUtc = 0;
  long long firstDay = 0;
  long long lastDay = 0;
};
// From a moment on (vexor-ctl stats --since) or over the last days days.
HistorySpan HistorySpanSince(long long sinceUtc);
HistorySpan HistorySpanOfDays(int days);

// One count per day of the span, oldest first, days without a call as
// zeros: what a chart draws.
std::vector<HistoryDayCount> HistoryDaysOfSpan(const HistoryStats& stats, const HistorySpan& span);

// The call-log line of a row ("NUMBER  MM/DD/YY  HH:MM  NAME"), as the main
// list shows the call, so the list's actions read it back the same way.
std::string HistoryCallLogLine(const HistoryRow& row);
