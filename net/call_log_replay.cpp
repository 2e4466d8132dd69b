/*
 * Reads the call log's file front to back in 8192-byte chunks, keeps its newest complete lines and
 * parses those of a plausible length into calls.
 */
#include "net/call_log_replay.h"

#include <deque>

#include "base/call_log_line.h"
#include "platform/file.h"

bool CallLogFileReplay::Recent(int limit, std::vector<ReplayedCall>* calls) {
  calls->clear();
  PlatFile* file = PlatFileOpen(path_.c_str(), PLAT_OPEN_READ);
  if (!file) return false;
  // Read through once, keeping the newest lines only.
  std::deque<std::string> newest;
  std::string line;
  char chunk[8192];
  long long got;
  while ((got = PlatFileRead(file, chunk, sizeof chunk)) > 0) {
    for (long long i = 0; i < got; i++) {
      if (chunk[i] != '\n') {
        // Longer lines are not call-log lines; their rest is not kept.
        if (line.size() <= kCallLineReadMax) line.push_back(chunk[i]);
        continue;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      newest.push_back(std::move(line));
      line.clear();
      if (static_cast<int>(newest.size()) > limit) newest.pop_front();
    }
  }
  PlatFileClose(file);
  for (const std::string& text : newest) {
    ReplayedCall call;
    // The loop above stores one byte past the maximum, so an overlong line fails here instead of
    // passing cut. Skipped lines already counted towards limit, so fewer calls may come back.
    if (text.size() < kCallLineReadMin || text.size() > kCallLineReadMax) continue;
    ParseCallLogLine(text.c_str(), &call.call);
    calls->push_back(call);
  }
  return true;
}
