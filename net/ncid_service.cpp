/*
 * Runs the caller-ID server only when the settings switch it on, and owns both it and the history
 * source it reads.
 */
#include "net/ncid_service.h"

#include <string>

#include "app/network_settings.h"
#include "base/session.h"
#include "net/history_replay.h"
#include "net/ncid_server.h"

NcidService::NcidService(EventLoop* loop, Session& session)
    : loop_(loop), session_(session) {}

NcidService::~NcidService() { Stop(); }

void NcidService::Start() {
  if (server_) return;
  NetworkSettings settings;
  ReadNetworkSettings(session_.settingsPath, &settings);
  if (!settings.ncid) return;
  replay_ = std::make_unique<HistoryReplay>(session_.app.dataFolder);
  server_ = std::make_unique<NcidServer>(loop_, settings, replay_.get());
  if (!server_->Start()) {
    LogNcidListenFailed(settings);
    server_.reset();
  }
}

void NcidService::Stop() {
  // The server goes first because it holds a plain pointer to the replay.
  server_.reset();
  replay_.reset();
}
