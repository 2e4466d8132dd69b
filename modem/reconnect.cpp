#include "modem/reconnect.h"

#include <cstring>
#include <mutex>

#include "base/app_context.h"
#include "base/log.h"
#include "modem/line_queue.h"
#include "modem/modem.h"
#include "modem/serial_port.h"
#include "modem/serial_trace.h"
#include "platform/clock.h"

namespace {

enum LinkState {
  LINK_NONE,  // no modem (not opened yet, offline, or closed at the end)
  LINK_UP,
  LINK_AWAY,  // lost: closed, tried again every kModemRetryMs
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

void GoAway(AppContext* app) {
  LogPrintf(2, "Modem connection lost on COM%d: reconnecting.", linkPort);
  state = LINK_AWAY;
  losses++;
  lostFlag = false;
  replyDueMs = 0;
  failedTries = 0;
  CloseSerialPort(app);
  TraceFlush(app);
  lostAtMs = PlatMonotonicMs();
  nextTryMs = lostAtMs + kModemRetryMs;
}

// One try, its level-1 lines held back: 1 when the modem is back and
// initialised, its lines going to the queue again.
int TryOnce(AppContext* app, LogHold* held) {
  LogHoldBegin(held);
  int back = 0;
  if (OpenSerialPort(app, linkPort)) {
    ProbeClear();
    SetRxLineSink(ReconnectLineSink);
    StartRxThread(app);
    back = ModemAsk(app, "AT", ProbeGet, kProbeTries) == MODEM_REPLY_OK &&
           ModemSendInit(app, ProbeGet, kReplyTries) == 1;
    if (!back) {
      CloseSerialPort(app);
      TraceFlush(app);
    }
    SetRxLineSink(nullptr);
    ProbeClear();
  }
  LogHoldEnd();
  return back;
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

int ModemLinkAway() { return state == LINK_AWAY || (state == LINK_UP && lostFlag); }

unsigned ModemLinkLosses() { return losses; }

void ModemExpectReply() {
  if (state == LINK_UP && replyDueMs == 0) replyDueMs = PlatMonotonicMs() + kModemReplyDueMs;
}

void ModemLineSeen() { replyDueMs = 0; }

void ModemReconnectTick(AppContext* app) {
  if (state == LINK_UP && LossNoticed(app)) GoAway(app);
  if (state != LINK_AWAY) return;
  long long now = PlatMonotonicMs();
  if (now < nextTryMs) return;

  LogHold held;
  if (TryOnce(app, &held)) {
    state = LINK_UP;
    replyDueMs = 0;
    lostFlag = false;
    LogPrintf(2, "Modem reconnected on COM%d.", linkPort);
    return;
  }
  failedTries++;
  now = PlatMonotonicMs();
  nextTryMs = now + kModemRetryMs;
  if (failedTries == 1 || now - lastFailLogMs >= kModemFailLogMs) {
    lastFailLogMs = now;
    LogPrintf(1, "%s: COM%d not back after %d tries: %s", "ModemReconnect", linkPort, failedTries,
              held.first[0] != '\0' ? held.first : "no answer");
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
  SetRxLineSink(nullptr);
  ProbeClear();
}
