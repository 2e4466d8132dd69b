// vexord's run: what the window does from its initialisation to its
// tear-down, on a poll loop instead of Qt's. It comes up in the window's
// order (the list's lines to standard output from now, the feed and control
// sockets, the call driver, the start-up lines, the modem's
// identification), runs until SIGTERM or SIGINT ("Program close message
// received.", a request that came during start-up included), and goes down
// as the window does, after which start-up's shutdown takes over. SIGHUP
// reloads the settings and lists (app/reload.h) and runs on.
//
// Main thread only. Install the front end and the close signals first.
#pragma once

class DaemonFrontEnd;
struct Session;

// session: the run's, which start-up hands the host. signalFd: the
// close-signal pipe (platform/close_signal.h), or -1 when the
// signals could not be caught. 0, or -1 when the loop could not be set up
// (PlatLastError set), as the window's runner gives.
int RunDaemonLoop(DaemonFrontEnd* front, int signalFd, Session& session);
