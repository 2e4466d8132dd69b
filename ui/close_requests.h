// SIGTERM, SIGINT and SIGHUP close the main window exactly as its close box
// does ("Program close message received.", then the normal shutdown that
// writes the lists, the settings and the logs).
//
// The signal pipe (platform/close_signal.h) is watched by the UI thread's
// event loop. A request that arrives while a dialog or box of ours is open
// dismisses it first, so the window's own loop can end; one that arrives
// before the main window exists (during start-up) is kept and carried out as
// soon as the window has initialised. UI thread only.
#pragma once

class MainWindow;

// After the QApplication exists. False when the signals cannot be caught
// (they then keep their default action).
bool CloseRequestsInstall();
void CloseRequestsRemove();
// The window a request closes (nullptr: none). A request already pending is
// carried out right after the current event.
void CloseRequestsAttach(MainWindow* window);
bool CloseRequestPending();
// What a caught signal does (tests call it directly).
void CloseRequestNow();
