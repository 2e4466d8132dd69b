#include "screening/call_tick.h"

#include <cstdio>
#include <cstring>

#include "app/app_context.h"
#include "app/log.h"
#include "app/ui_port.h"
#include "calllog/call_log.h"
#include "lists/lookups.h"
#include "modem/line_queue.h"
#include "modem/modem.h"
#include "platform/clock.h"
#include "screening/caller_id.h"
#include "screening/screen_call.h"

CallRecord currentCall;
int hangupCountdown = -1;
int reinitCount = 0;

namespace {

// The receive-thread failure last reported to the user (0: none), so each
// loss of the modem is told once, not every second.
int reportedModemLoss = 0;

// Set when the record's name came before any other field of the call it is
// in: then it may be a name that came too late for the call before, and the
// call's own NAME line, which modems send last, must still get its chance to
// replace it. Otherwise a late name would go to the next caller and that
// caller's own name to the one after, screening each call by its
// predecessor's name.
bool nameBeforeFields = false;

bool HasFields(const CallRecord& call) {
  return call.date[0] != '\0' || call.time[0] != '\0' || call.number[0] != '\0';
}

void ReportModemLoss() {
  int lost = gApp.rxEndError.load();
  if (lost == reportedModemLoss) return;
  reportedModemLoss = lost;
  if (lost != 0 && !offline) {
    LogMessage("Modem connection lost: calls are no longer screened until Vexor is restarted.", 2);
  }
}

void HangUp() {
  LogMessage("Hanging up.", 2);
  if (!offline) ModemCommand(&gApp, gApp.hangupCmd);
  hangupCountdown = -1;
}

void CompleteCall(void* window) {
  CallLogPost(&currentCall);

  gApp.callCount++;
  char tip[128];
  FormatCallTip(gApp.callCount, tip);
  Ui().TraySetTip(window, tip);

  int result = ScreenCall(&currentCall, LookupAreaCode(currentCall.number));
  if (result == SCREEN_BLOCK) {
    LogMessage("Answering phone...", 2);
    if (offline) {
      hangupCountdown = 10;
    } else if (ModemCommand(&gApp, gApp.answerCmd)) {
      hangupCountdown = 10;
    }
  }
  std::memset(&currentCall, 0, sizeof currentCall);
  nameBeforeFields = false;
}

}  // namespace

void FormatCallTip(int callCount, char tip[128]) {
  if (callCount == 0) {
    std::snprintf(tip, 128, "%s", "Vexor: No calls");
  } else {
    std::snprintf(tip, 128, "%s: %d call%s", "Vexor", callCount, callCount > 1 ? "s" : "");
  }
}

void CallTick(void* window) {
  ReportModemLoss();

  if (hangupCountdown > 0) {
    hangupCountdown--;
    if (hangupCountdown == 0) HangUp();
  }

  char line[kQueueLineMax + 1];
  while (QueGet(line)) {
    LogMessage(line, 2);
    bool hadFields = HasFields(currentCall);
    char nameBefore[sizeof currentCall.name];
    std::memcpy(nameBefore, currentCall.name, sizeof nameBefore);
    int complete = ParseCallerIdLine(line, &currentCall);
    if (std::strncmp(nameBefore, currentCall.name, sizeof nameBefore) != 0) {
      nameBeforeFields = !hadFields;
    }
    if (!complete) continue;

    // The name may trail the number; give it one more line's chance.
    if (currentCall.name[0] == '\0' || nameBeforeFields) {
      PlatSleepMs(500);
      if (QueGet(line)) {
        LogMessage(line, 2);
        ParseCallerIdLine(line, &currentCall);
      }
    }
    CompleteCall(window);
  }
}

void ReinitTick() {
  if (hangupCountdown > 0) return;
  reinitCount++;
  if (reinitCount >= 8) {
    LogMessage(ModemReinit(&gApp) ? "Modem initialized" : "Modem initialize failed!", 2);
    reinitCount = 0;
  }
}

void CallTickReset() {
  std::memset(&currentCall, 0, sizeof currentCall);
  hangupCountdown = -1;
  reinitCount = 0;
  reportedModemLoss = 0;
  nameBeforeFields = false;
}

void CallTickHangupNow() {
  if (hangupCountdown > 0) HangUp();
}
