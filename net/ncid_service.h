// The network caller-ID server as a front end runs it, beside the feed and
// control services: switched on by "ncid=1" in vexor.ini's [network]
// (app/network_settings.h), fed at connect from the call history
// (net/history_replay.h). Off,
// it opens no socket and listens to nothing.
//
// UI thread only.
#pragma once

#include <memory>

#include "base/event_loop.h"

class CallLogReplay;
class NcidServer;
struct Session;

class NcidService {
 public:
  // Its settings and data folder are session's, which outlives it.
  NcidService(EventLoop* loop, Session& session);
  ~NcidService();
  NcidService(const NcidService&) = delete;
  NcidService& operator=(const NcidService&) = delete;

  // Reads the settings file (the session's settingsPath) and, when the
  // server is on, listens; a port it cannot have is logged and the program
  // runs on without it.
  void Start();
  void Stop();

 private:
  EventLoop* loop_;
  Session& session_;
  std::unique_ptr<CallLogReplay> replay_;
  std::unique_ptr<NcidServer> server_;
};
