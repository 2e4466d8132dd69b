#include "app/session.h"

#include "base/app_context.h"
#include "base/log.h"
#include "lists/list_files.h"
#include "modem/modem_identity.h"
#include "modem/reconnect.h"

void AnnounceRunning() {
  // Waiting for a modem that was not there is running online: it screens as
  // soon as the modem answers.
  bool waiting = !offline && ModemLinkWaiting();
  if (!offline && !waiting) {
    LogPrintf(kLogShown, "Modem detected on COM%u", static_cast<unsigned>(gApp.comPort));
  }

  if (blockedNumberCount) {
    LogPrintf(kLogShown, "Database loaded, %d blocked numbers", blockedNumberCount);
  } else {
    LogMessage("Blocked numbers database not loaded", kLogShown);
  }
  if (blockedNameCount) {
    LogPrintf(kLogShown, "Database loaded, %d blocked names", blockedNameCount);
  } else {
    LogMessage("Blocked names database not loaded", kLogShown);
  }
  if (friendCount) {
    LogPrintf(kLogShown, "Database loaded, %d friends", friendCount);
  } else {
    LogMessage("Friends database not loaded", kLogShown);
  }
  LogMessage(offline ? "Running Offline" : "Running Online", kLogShown);

  if (waiting) {
    LogPrintf(kLogShown, "Waiting for the modem on COM%d.", static_cast<int>(gApp.comPort));
  } else if (!offline) {
    ModemIdentify(&gApp);
  }
}
