// vexor-modemsim: a Hayes caller-ID modem on a pseudo-terminal, for tests,
// the demo and benchmarks. A program of its own: it does not use the core,
// only the platform layer's services for its device, sockets and clock.
//
// The simulator is one thread and one poll loop (main.cpp). Sim holds the
// modem's state; every byte the modem is to send is scheduled as an Output
// with a due time, so command latency, the caller-ID block and the rings
// every few seconds are all timers of the same loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file.h"

// Milliseconds of CLOCK_MONOTONIC: the clock the transcript stamps, the same
// one the program's own monotonic time reads.
long long NowMs();

struct Output {
  long long due;
  std::string bytes;      // exactly what goes on the wire
  std::string kind;       // transcript kind of the line ("modem", "echo", "raw")
  std::string text;       // transcript text ("modem": each line of bytes instead)
  bool generated = true;  // the modem's own output: withheld while silent
  bool callerId = false;  // sent only while caller-ID reporting is on
  bool ring = false;      // a RING: counted
  int call = 0;           // the call it belongs to (0: none); answering drops the rest
};

struct Sim {
  // Modem settings.
  bool echo = true;
  bool callerIdOn = false;
  bool offHook = false;
  bool silent = false;
  bool vanished = false;
  bool startCallerIdOn = false;  // --cid: what a modem that comes back starts with
  // Which caller-ID command switches reporting on: "" for both AT#CID=n and
  // AT+VCID=n (and AT%CCID=n); one of "#CID", "+VCID", "%CCID" for a modem
  // that takes the others with OK and does nothing.
  std::string cidWith;
  // Set by main: a new pseudo-terminal behind the same link after a vanish;
  // false (with the reason) when it cannot be made.
  std::function<bool(std::string*)> comeBack;
  std::string reject;         // a command answered ERROR, compared without case
  bool replyPending = false;  // answer the next command with replyText
  std::string replyText;
  int delayMs = 0;            // before the echo and result of each command

  // Ringing.
  bool tight = false;             // "DATE=0321" instead of "DATE = 0321"
  std::string numberKey = "NMBR";  // NMBR, DDN or DDN_NMBR
  std::string date;               // MMDD; empty: today
  std::string time;               // HHMM; empty: now
  int rings = 4;                  // RINGs per call, the first included
  int intervalMs = 6000;
  int callerIdDelayMs = 500;      // first RING to the caller-ID block
  int nameDelayMs = 0;            // the rest of the block to its NAME line
  int call = 0;                   // the current call (0: none)
  int ringsHeard = 0;             // RINGs sent in the current call
  long long callEnds = 0;         // when an unanswered call gives up

  std::string commandLine;  // bytes of the command being received
  std::vector<Output> pending;

  PlatFile* transcript = nullptr;  // owned by main
};

// One transcript line: "<ms> <kind> <text>".
void Note(Sim& sim, const std::string& kind, const std::string& text);
// Printable form of bytes: \r \n \t \\ and \xHH for the rest.
std::string Escape(const std::string& bytes);
// The inverse, for control texts; false on a bad escape.
bool Unescape(const std::string& text, std::string* bytes);

// Bytes the host wrote to the modem.
void HostBytes(Sim& sim, const char* bytes, size_t length);
// A control command; its one-line answer ("ok ...", "error ...") in reply.
// Sets quit for "quit".
void ControlCommand(Sim& sim, const std::string& line, std::string* reply, bool* quit);
// Time-driven work: the end of an unanswered call.
void Tick(Sim& sim);
// When the next output or call end is due (monotonic ms); -1 for nothing.
long long NextDue(const Sim& sim);
// Appends the bytes of every output now due to wire, writes their transcript
// lines and counts the rings; withheld output is dropped.
void TakeDue(Sim& sim, std::string* wire);

// The help text of the control commands.
extern const char* const kControlHelp;
