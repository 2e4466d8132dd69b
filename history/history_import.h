// The call log as history rows, for a history made new: the calls the call
// log kept before there was a history, oldest first, outcome unknown.
//
// Reads the files only; any thread (the writer's start, before it
// subscribes, so that no call is both read here and posted).
#pragma once

#include <string>
#include <vector>

#include "history/history.h"

// The rows of the call-log lines in the files at paths, in that order;
// lines that are no call-log line are skipped. A missing file gives none.
std::vector<HistoryRow> HistoryRowsOfCallLogs(const std::vector<std::string>& paths,
                                              long long utcOffsetSeconds);
