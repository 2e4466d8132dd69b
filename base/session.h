// The run's state in one place: the context (settings, lists, modem link,
// trace, counters), whether the run is offline, the settings file's path,
// the call being assembled with all the tick knows of it and the tick's
// counters, the three lists' counts and what the list files know of each
// list, and the window's place as the settings file keeps it. What the
// window alone needs (its list's count and its selection) is the window's
// own (ui/main_window.h).
//
// Start-up makes one session for the run, zeroed and with no hang-up
// pending (Session{}), and hands it to the front end it runs, which hands it
// on to what works for it (the call driver, the control and NCID services,
// the lists' dialogs); nothing reaches it any other way. A test makes its
// own. Each part keeps the owner and the thread rules its own header gives
// it: the context as base/app_context.h says, offline start-up's
// (app/startup.h), settingsPath the settings' (app/settings.h), the call
// state the tick's (screening/call_tick.h), the counts and list states the
// list files' (lists/list_files.h); all of it is the UI thread's but for the
// context's fields the receive thread shares.
//
// The machinery a program has one of stays with the part that runs it: the
// line queue (modem/line_queue.h), the receive thread's partial line and the
// modem's recovery (modem/serial_port.h, modem/reconnect.h), the call-log
// and history writers' threads, the program log's file, the settings as the
// file held them when read (what a save merges against).
//
// The window place is read and written by the settings (windowx, windowy);
// a window takes it as it opens and gives back where it stood as it closes;
// a front end without one (vexord) keeps it as read.
#pragma once

#include <cstdint>

#include "base/app_context.h"
#include "base/call_progress.h"
#include "base/call_record.h"
#include "platform/file.h"

struct MemFile;

// Where the main window stands on the screen (pixels, its frame's top left).
struct WindowPlace {
  int32_t windowX;
  int32_t windowY;
};

// What the list files keep of one written list (lists/list_files.h): its
// mark (1 while it holds entries its file does not), what it held when it
// was opened (the list, its serial and edit count then) and the stamp of its
// file as last loaded or written by us, which tells a change made on disk by
// anyone else.
struct ListFileState {
  int marked;
  const MemFile* opened;
  uint64_t openedSerial;
  uint32_t openedEdits;
  PlatFileStamp stamp;
};

struct Session {
  AppContext app;
  int offline;
  char settingsPath[260];
  WindowPlace windowPlace;

  // The call being assembled and how far the tick has come with it
  // (screening/call_tick.h).
  CallRecord currentCall;
  CallerIdMarks currentMarks;  // beside currentCall, cleared with it
  bool nameBeforeFields;       // its name came before its other fields
  long long lastFieldMs;       // when it last took a field (PlatMonotonicMs)
  RingTracker ringing;         // the RINGs of the call ringing now
  bool callHeld;               // complete, held for its late name
  long long holdDeadlineMs;    // until then (PlatMonotonicMs), while held
  unsigned holdLosses;         // the modem's losses when a block's hold began
  int hangupCountdown = -1;    // -1: none pending
  int reinitCount;

  int blockedNumberCount;
  int blockedNameCount;
  int friendCount;
  ListFileState listFiles[3];  // blocked numbers, blocked names, friends
};
