// The call log as history rows: for a history made new, every call the call
// log kept before there was a history; for one that exists, the calls the
// call log has after the history's newest (a kill that came after the
// call-log line was written but before its row was committed).
//
// Pure functions on texts and rows, except the reading of the files; any
// thread (the writer's start reads the files before it subscribes, so that
// no call is both read here and posted).
#pragma once

#include <string>
#include <vector>

#include "history/history.h"

// One line of the call log as it was read.
struct HistoryLogLine {
  // What the line says of its call: number, month and day, time and name,
  // the year left out (the call-log writer takes it from its own clock).
  std::string key;
  // Whether it gives a row at all (it has a date and a time); row is that
  // row, outcome unknown.
  bool usable = false;
  HistoryRow row;
};

// The call-log lines of the files at paths, in that order; a missing file
// gives none, lines that are no call-log line are left out.
std::vector<HistoryLogLine> HistoryReadCallLogs(const std::vector<std::string>& paths,
                                                long long utcOffsetSeconds);

// The key of a row as its call-log line would give it.
std::string HistoryKeyOfRow(const HistoryRow& row);

// The rows of the lines that came after the history's newest call, oldest
// first. newestKeys are the keys of the history's newest rows, newest
// first. The lines are matched from the newest row back, by the call log's
// own order (clocks may have gone back): the lines after the last one of
// the newest row that the call log has are new. A run of one caller's
// calls in the same minute counts line for line. None when the history has
// rows but the call log has none of them: it cannot tell which came after.
std::vector<HistoryRow> HistoryRowsAfter(const std::vector<HistoryLogLine>& lines,
                                         const std::vector<std::string>& newestKeys);

// How many newest rows the match looks at: more than the call-log writer
// keeps waiting on a full disk, so a row whose line was never written is
// passed over.
inline constexpr int kHistoryMatchRows = 64;
