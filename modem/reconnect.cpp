#include "modem/reconnect.h"

#include <cstring>
#include <mutex>

#include "base/app_context.h"
#include "base/log.h"
#include "modem/line_queue.h"
#include "modem/modem.h"
#include "modem/modem_identity.h"
#include "modem/serial_port.h"
#include "modem/serial_trace.h"
#include "platform/clock.h"

namespace {

enum LinkState {
  LINK_NONE,     // no modem (not opened yet, offline, or closed at the end)
  LINK_WAITING,  // not there at start: tried every kModemRetryMs until it first answers
  LINK_UP,
  LINK_AWAY,     // lost: closed, tried again every kModemRetryMs
};

enum TryResult {
  TRY_FAILED,
  TRY_BACK,      // answered and initialised
  TRY_STRANGER,  // a device that is not the modem that was lost
};

LinkState state = LINK_NONE;
int linkPort = 0;
bool lostFlag = false;
unsigned losses = 0;
long long replyDueMs = 0;  // 0: no line awaited
long long nextTryMs = 0;
long long lostAtMs = 0;
long long lastFailLogMs = 0;
int failedTries = 0;

// The device that was lost, as it was opened, and whether it was a
// pseudo-terminal that closed: its number then goes to the next terminal
// opened on the machine, which the port's path may still lead to.
PlatSerialNode lostNode{};
bool lostPtyClosed = false;
bool strangerTold = false;  // this loss

// "AT" at a reconnect: a modem that is back answers at once; a silent one
// must not hold the tick up for long.
constexpr int kProbeTries = 20;

// The lines of the modem being reconnected, from the receive thread to the
// try on the UI thread.
std::mutex probeMutex;
char probeLines[kQueueSlots][kQueueLineMax + 1];
int probeHead = 0;
int probeCount = 0;

int ReconnectLineSink(const char* line) {
  std::lock_guard<std::mutex> hold(probeMutex);
  if (probeCount >= kQueueSlots) return 0;
  int slot = (probeHead + probeCount) % kQueueSlots;
  std::strncpy(probeLines[slot], line, kQueueLineMax);
  probeLines[slot][kQueueLineMax] = '\0';
  probeCount++;
  return 1;
}

int ProbeGet(char* buffer) {
  std::lock_guard<std::mutex> hold(probeMutex);
  if (probeCount == 0) return 0;
  std::memcpy(buffer, probeLines[probeHead], kQueueLineMax + 1);
  probeHead = (probeHead + 1) % kQueueSlots;
  probeCount--;
  return 1;
}

void ProbeClear() {
  std::lock_guard<std::mutex> hold(probeMutex);
  probeHead = 0;
  probeCount = 0;
}

bool LossNoticed(AppContext* app) {
  if (lostFlag || app->rxEndError.load() != 0) return true;
  return replyDueMs != 0 && PlatMonotonicMs() >= replyDueMs;
}

bool SameNode(const PlatSerialNode& a, const PlatSerialNode& b) {
  return a.device == b.device && a.inode == b.inode;
}

// The path leads to the node of the lost device through the link it had
// then: nothing that came back since. A link made again or pointed elsewhere
// is the modem's software back, even on the same number.
bool LeadsToTheLostNode(const PlatSerialNode& now) {
  if (!SameNode(now, lostNode) || now.viaLink != lostNode.viaLink) return false;
  return !now.viaLink || (now.linkDevice == lostNode.linkDevice &&
                          now.linkInode == lostNode.linkInode &&
                          now.linkChangedNs == lostNode.linkChangedNs);
}

void GoAway(AppContext* app) {
  LogPrintf(kLogShown, "Modem connection lost on COM%d: reconnecting.", linkPort);
  state = LINK_AWAY;
  losses++;
  lostFlag = false;
  replyDueMs = 0;
  failedTries = 0;
  strangerTold = false;
  bool known = PlatSerialOpenedNode(app->port, &lostNode) != 0;
  CloseSerialPort(app);
  TraceFlush(app);
  // A pseudo-terminal still there after a silence is the same modem; one
  // whose far end hung up, or whose node went, is closed for good.
  PlatSerialNode now;
  lostPtyClosed = known && lostNode.pseudoTerminal &&
                  (app->rxEndError.load() != 0 || !SerialPortNode(linkPort, &now) ||
                   !SameNode(now, lostNode));
  lostAtMs = PlatMonotonicMs();
  nextTryMs = lostAtMs + kModemRetryMs;
}

// With the port open: "AT", then, once it answered, the identification
// (when one is kept) before anything that would change the device, then the
// init commands.
TryResult Probe(AppContext* app) {
  if (ModemAsk(app, "AT", ProbeGet, kProbeTries) != MODEM_REPLY_OK) return TRY_FAILED;
  switch (ModemCheckIdentity(app, ProbeGet, kProbeTries)) {
    case MODEM_IDENTITY_OTHER:
      return TRY_STRANGER;
    case MODEM_IDENTITY_NO_ANSWER:
      return TRY_FAILED;
    case MODEM_IDENTITY_SAME:
    case MODEM_IDENTITY_UNKNOWN:
      break;
  }
  return ModemSendInit(app, ProbeGet, kReplyTries) == 1 ? TRY_BACK : TRY_FAILED;
}

// One try, its level-1 lines held back. Back: the modem is initialised, its
// lines going to the queue again. Otherwise the device is left with the
// line settings it had, since it may be someone else's.
TryResult TryOnce(AppContext* app, LogHold* held) {
  LogHoldBegin(held);
  TryResult result = TRY_FAILED;
  PlatSerialNode now;
  if (state == LINK_AWAY && lostPtyClosed && SerialPortNode(linkPort, &now) &&
      LeadsToTheLostNode(now)) {
    result = TRY_STRANGER;  // left unopened
  } else if (OpenSerialPort(app, linkPort)) {
    ProbeClear();
    SetRxLineSink(ReconnectLineSink);
    StartRxThread(app);
    result = Probe(app);
    if (result != TRY_BACK) {
      ReleaseSerialPort(app);
      TraceFlush(app);
    }
    SetRxLineSink(nullptr);
    ProbeClear();
  }
  LogHoldEnd();
  return result;
}

}  // namespace

void ModemLinkUp(AppContext* app) {
  state = LINK_UP;
  linkPort = app->comPort;
  lostFlag = false;
  replyDueMs = 0;
}

void ModemLinkLost(AppContext* app) {
  (void)app;
  if (state == LINK_UP) lostFlag = true;
}

void ModemLinkClosed() {
  state = LINK_NONE;
  lostFlag = false;
  replyDueMs = 0;
  SetRxLineSink(nullptr);
}

void ModemLinkWait(AppContext* app, int port) {
  // Modem_Open released the events; the receive threads of the tries wake
  // on them.
  createDllResources(app);
  app->comPort = port;
  state = LINK_WAITING;
  linkPort = port;
  lostFlag = false;
  replyDueMs = 0;
  failedTries = 0;
  nextTryMs = PlatMonotonicMs() + kModemRetryMs;
}

int ModemLinkAway() {
  return state == LINK_AWAY || state == LINK_WAITING || (state == LINK_UP && lostFlag);
}

int ModemLinkWaiting() { return state == LINK_WAITING; }

int ModemLinkPort() { return state == LINK_NONE ? 0 : linkPort; }

unsigned ModemLinkLosses() { return losses; }

void ModemExpectReply() {
  if (state == LINK_UP && replyDueMs == 0) replyDueMs = PlatMonotonicMs() + kModemReplyDueMs;
}

void ModemLineSeen() { replyDueMs = 0; }

void ModemReconnectTick(AppContext* app) {
  if (state == LINK_UP && LossNoticed(app)) GoAway(app);
  if (state != LINK_AWAY && state != LINK_WAITING) return;
  long long now = PlatMonotonicMs();
  if (now < nextTryMs) return;

  LogHold held;
  TryResult result = TryOnce(app, &held);
  if (result == TRY_BACK) {
    bool first = state == LINK_WAITING;
    state = LINK_UP;
    replyDueMs = 0;
    lostFlag = false;
    if (first) {
      LogPrintf(kLogShown, "Modem connected on COM%d.", linkPort);
      // What the start sends a modem it found, now that there is one.
      ModemIdentify(app);
    } else {
      LogPrintf(kLogShown, "Modem reconnected on COM%d.", linkPort);
    }
    return;
  }
  if (result == TRY_STRANGER && !strangerTold) {
    strangerTold = true;
    LogPrintf(kLogShown, "COM%d is not the modem that was lost.", linkPort);
  }
  failedTries++;
  now = PlatMonotonicMs();
  nextTryMs = now + kModemRetryMs;
  if (failedTries == 1 || now - lastFailLogMs >= kModemFailLogMs) {
    lastFailLogMs = now;
    const char* reason = held.first[0] != '\0'     ? held.first
                         : result == TRY_STRANGER ? "not the modem that was lost"
                                                  : "no answer";
    LogPrintf(kLogFile, "%s: COM%d not back after %d tries: %s", "ModemReconnect", linkPort,
              failedTries, reason);
  }
}

void ModemReconnectReset() {
  state = LINK_NONE;
  linkPort = 0;
  lostFlag = false;
  losses = 0;
  replyDueMs = 0;
  nextTryMs = 0;
  lostAtMs = 0;
  lastFailLogMs = 0;
  failedTries = 0;
  lostNode = PlatSerialNode{};
  lostPtyClosed = false;
  strangerTold = false;
  SetRxLineSink(nullptr);
  ProbeClear();
  ModemIdentityReset();
}
