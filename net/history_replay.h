// The start-up's calls from the call history (history/history.h), which
// knows what Vexor did about each: a call it blocked and answered is
// replayed as HUPLOG:. Until there is a history file at all (a first start
// still importing the call log), the call log's file stands in.
//
// UI thread, as CallLogReplay.
#pragma once

#include <string>

#include "net/call_log_replay.h"

class HistoryReplay : public CallLogReplay {
 public:
  // dataFolder ends with "/".
  explicit HistoryReplay(const std::string& dataFolder);
  bool Recent(int limit, std::vector<ReplayedCall>* calls) override;

 private:
  std::string dataFolder_;
  CallLogFileReplay callLog_;
};
