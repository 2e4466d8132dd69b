#include "net/ncid_service.h"

#include <string>

#include "app/network_settings.h"
#include "app/settings.h"
#include "base/app_context.h"
#include "net/history_replay.h"
#include "net/ncid_server.h"

NcidService::NcidService(EventLoop* loop) : loop_(loop) {}

NcidService::~NcidService() { Stop(); }

void NcidService::Start() {
  if (server_) return;
  NetworkSettings settings;
  ReadNetworkSettings(settingsPath, &settings);
  if (!settings.ncid) return;
  replay_ = std::make_unique<HistoryReplay>(gApp.dataFolder);
  server_ = std::make_unique<NcidServer>(loop_, settings, replay_.get());
  if (!server_->Start()) {
    LogNcidListenFailed(settings);
    server_.reset();
  }
}

void NcidService::Stop() {
  server_.reset();
  replay_.reset();
}
