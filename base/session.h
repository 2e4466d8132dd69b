// The run's state in one place: the context (settings, lists, modem link,
// trace, counters), whether the run is offline, the settings file's path,
// the call being assembled and the tick's counters, the three lists'
// counts, and the window's place as the settings file keeps it. What the
// window alone needs (its list's count and its selection) is the window's
// own (ui/main_window.h).
//
// One session lives for the whole run and starts zeroed, with no hang-up
// pending. Each part keeps the owner and the thread rules its own header
// gives it: the context as base/app_context.h says, offline start-up's
// (app/startup.h), settingsPath the settings' (app/settings.h), the call
// state the tick's (screening/call_tick.h), the counts the list files'
// (lists/list_files.h); all of it is the UI thread's but for the context's
// fields the receive thread shares. The names those headers export (gApp,
// offline, settingsPath, currentCall, hangupCountdown, reinitCount and the
// counts) are the session's parts under the names their owners have always
// used. Start-up hands the session to the front end it runs, which hands
// it on (the control and NCID services, the start-up lines).
//
// The window place is read and written by the settings (windowx, windowy);
// a window takes it as it opens and gives back where it stood as it closes;
// a front end without one (vexord) keeps it as read.
#pragma once

#include <cstdint>

#include "base/app_context.h"
#include "base/call_record.h"

// Where the main window stands on the screen (pixels, its frame's top left).
struct WindowPlace {
  int32_t windowX;
  int32_t windowY;
};

struct Session {
  AppContext app;
  int offline;
  char settingsPath[260];
  WindowPlace windowPlace;

  CallRecord currentCall;
  int hangupCountdown = -1;  // -1: none pending
  int reinitCount;

  int blockedNumberCount;
  int blockedNameCount;
  int friendCount;
};

// The run's one session.
extern Session gSession;
