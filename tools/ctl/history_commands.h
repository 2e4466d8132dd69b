// vexor-ctl's commands on the call history (history/history.h): `calls`
// with any of its history options, `history prune` and `stats`. They read
// history.sqlite of the data folder directly (read-only but for a prune),
// which WAL lets them do while the program writes it.
//
// Parse first (wrong use is told before any folder is looked for), then run
// with the data folder. main.cpp owns the rest of vexor-ctl.
#pragma once

#include <string>
#include <vector>

// Whether these words are a history command: `calls` with an option beyond
// N (`calls` and `calls N` alone print the call log's lines, as ever),
// `history ...` or `stats ...`.
bool IsHistoryCommand(const std::vector<std::string>& words);

#include "history/history.h"

enum HistoryCommandKind { HISTORY_CALLS, HISTORY_PRUNE, HISTORY_STATS };
enum HistoryFormat { HISTORY_TEXT, HISTORY_JSON, HISTORY_CSV };

struct HistoryCommand {
  HistoryCommandKind kind = HISTORY_CALLS;
  HistoryFilter filter;  // for prune: beforeUtc
  HistoryFormat format = HISTORY_TEXT;
  std::string svgPath;   // stats --svg FILE
};

// The usage lines of these commands.
extern const char kHistoryUsage[];

// false and *why set on wrong use.
bool ParseHistoryCommand(const std::vector<std::string>& words, HistoryCommand* command,
                         std::string* why);
// The exit status (0 done, 1 refused with the reason on standard error).
// folder ends with '/'.
int RunHistoryCommand(const HistoryCommand& command, const std::string& folder);
