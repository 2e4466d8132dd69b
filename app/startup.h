// Start-up and shutdown: the order in which the program's subsystems come up
// and go down, and every way out of a start.
//
// RunVexor is the whole run. The user interface hands in the four things
// only it can do (the icon, the list font, the main window); everything else
// is the core's. The run holds the single-instance lock from its first step
// to its last, and the data folder's lock from the moment the folder is
// found (platform/instance_lock.h), so no two programs share a data folder
// whatever their environments; under both, before anything is read, the
// temporary files of writes killed before their rename are removed. A lock
// held by an offline vexor-ctl edit is waited for, a few seconds at most.
// Main thread only, which becomes the UI thread; the receive thread and the
// call-log writer are started and stopped inside. Lines still
// queued when the window ends are taken (logged, screened, calls logged, no
// call answered) before the lists close and the writer stops.
#pragma once

struct Session;

struct StartupHooks {
  void (*loadIcon)();
  // 1, or 0 with PlatLastError set (the run goes on with the dialog's font).
  int (*createFont)();
  void (*deleteFont)();
  // Runs the main window on the run's session until it ends: its result,
  // or -1 when it could not be created (PlatLastError set).
  int (*runMainWindow)(Session& session);
};

// What RunVexor gives. The window ends with 0 whatever it gives; vexord
// makes it its exit status, so a service manager restarts a failed start
// and leaves a second program alone.
constexpr int kRunEnded = 0;   // the run ended, or another program runs ("already running")
constexpr int kRunFailed = 1;  // the program never ran: a lock not made (or held past the
                               // wait by an edit), the data folder unusable, the queue, the
                               // modem's init, the call-log writer or the window failed

// arguments: the command line after the program name, leading blanks
// skipped.
int RunVexor(const char* arguments, const StartupHooks* hooks);

// 1 when arguments ask for an offline run: longer than one character, a
// slash, then o in either case ("/o", "/O", "/offline"; not "o", "-o", "/x").
int IsOfflineSwitch(const char* arguments);
