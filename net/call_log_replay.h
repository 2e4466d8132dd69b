// Where the calls a client gets at connect come from. The server asks a
// CallLogReplay and knows nothing of files; the call log's file is the
// default source, and a richer record of the calls plugs in the same way.
//
// UI thread: the server asks as a client's start-up ends.
#pragma once

#include <string>
#include <vector>

#include "base/call_record.h"

struct ReplayedCall {
  // As a call-log line gives it back: date "MM/DD/YY", time "HH:MM".
  CallRecord call;
  // Vexor blocked it (HUPLOG: rather than CIDLOG:).
  bool blocked = false;
  char line[64] = "";
};

class CallLogReplay {
 public:
  virtual ~CallLogReplay() = default;
  // The newest calls, at most limit, oldest first. False when there is no
  // call log at all (not merely an empty one).
  virtual bool Recent(int limit, std::vector<ReplayedCall>* calls) = 0;
};

// The call log's file (calllog/call_log.h): every line that reads back as a
// call, as a call that rang (the file does not say what Vexor did). A line
// still being written (no line end yet) is left for the next client.
class CallLogFileReplay : public CallLogReplay {
 public:
  explicit CallLogFileReplay(std::string path) : path_(std::move(path)) {}
  bool Recent(int limit, std::vector<ReplayedCall>* calls) override;

 private:
  std::string path_;
};
