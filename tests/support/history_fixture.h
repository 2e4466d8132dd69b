// Call histories for the tests of the history's views: rows written through
// the store's own insert, and a generated history of many calls from a
// fixed cast of callers (the same calls for the same arguments).
#pragma once

#include <string>
#include <vector>

#include "history/history.h"

// A row as the writer makes it: the local date and time as "MM/DD/YY" and
// "HH:MM:SS" of utc + utcOffset, the modem's "MMDD" and "HHMM" of the same.
HistoryRow HistoryTestRow(long long utc, long long utcOffset, const std::string& number,
                          const std::string& name, int outcome, const std::string& reason);

// count calls over the days days up to newestUtc (the newest exactly then),
// oldest first; about one in twenty of the oldest is of unknown outcome, as
// the call log's import leaves them.
std::vector<HistoryRow> GeneratedHistory(int count, int days, long long newestUtc, long long utcOffset);

// Writes rows (oldest first) into the history at path, made when missing;
// "" or what went wrong.
std::string WriteHistory(const std::string& path, const std::vector<HistoryRow>& rows);
