// The polite end of the program from outside: SIGTERM, SIGINT and SIGHUP
// (logout, kill, Ctrl+C in a terminal) are turned into a byte on a pipe that
// the UI thread watches, so the program ends the way closing its window does
// and writes its lists, settings and logs. The handler itself only notes
// which kind of signal came and writes that byte: nothing else is safe
// inside a signal handler.
//
// A program without a terminal or a session to lose (vexord) may take
// SIGHUP as a service manager's reload instead: it is then counted apart
// and ends nothing.
//
// Install and Take run on the main thread; the handler runs on whichever
// thread the kernel picks (worker threads block these signals).
#pragma once

// Installs the handlers; the pipe's read end to watch, or -1 with
// PlatLastError set (the signals then keep their default action).
// hangupReloads 1: SIGHUP is a reload request (see PlatCloseSignalsTake).
int PlatCloseSignalsInstall(int hangupReloads = 0);
// Empties the pipe; non-zero when a close signal came since the last call.
// With hangups given, *hangups is set non-zero when a reload request came.
int PlatCloseSignalsTake(int* hangups = nullptr);
// Puts the default actions back and closes the pipe.
void PlatCloseSignalsRemove();

// From now on a write to a pipe or socket whose reader has gone fails (EPIPE)
// instead of ending the program.
void PlatIgnoreBrokenPipes();
