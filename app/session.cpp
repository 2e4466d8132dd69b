/*
 * Logs the start-up state in a fixed order: modem found, list sizes, running mode, then a wait
 * notice or the identification request. The waiting state is read once at the top, so the first
 * and last steps cannot disagree about the modem.
 */
#include "app/session.h"

#include "base/log.h"
#include "base/session.h"
#include "modem/modem_identity.h"
#include "modem/reconnect.h"

void AnnounceRunning(Session& session) {
  // Waiting for a modem that was not there is running online: it screens as
  // soon as the modem answers.
  bool waiting = !session.offline && ModemLinkWaiting();
  if (!session.offline && !waiting) {
    LogPrintf(kLogShown, "Modem detected on COM%u", static_cast<unsigned>(session.app.comPort));
  }

  // The count alone picks the message: zero reports the list as not loaded.
  if (session.blockedNumberCount) {
    LogPrintf(kLogShown, "Database loaded, %d blocked numbers", session.blockedNumberCount);
  } else {
    LogMessage("Blocked numbers database not loaded", kLogShown);
  }
  if (session.blockedNameCount) {
    LogPrintf(kLogShown, "Database loaded, %d blocked names", session.blockedNameCount);
  } else {
    LogMessage("Blocked names database not loaded", kLogShown);
  }
  if (session.friendCount) {
    LogPrintf(kLogShown, "Database loaded, %d friends", session.friendCount);
  } else {
    LogMessage("Friends database not loaded", kLogShown);
  }
  LogMessage(session.offline ? "Running Offline" : "Running Online", kLogShown);

  // Offline, waiting is false and the second test fails too, so no request is made.
  if (waiting) {
    LogPrintf(kLogShown, "Waiting for the modem on COM%d.", static_cast<int>(session.app.comPort));
  } else if (!session.offline) {
    ModemIdentify(&session.app);
  }
}
