// The run's context: the session's part that the subsystems share
// (base/session.h).
//
// It lives in the session for the whole run and starts zeroed. Each field
// belongs to one subsystem, which documents its rules in its own header:
//   offline .................................. start-up (app/startup.h)
//   port, rxThread, rxStop, rxFailed ......... serial port (modem/serial_port.h)
//   writeEvent, readEvent .................... modem control (modem/modem.h)
//   hang800 ... comPort, texts ............... settings (app/settings.h)
//   blockPrivate, blockUnavailable ........... settings (app/settings.h)
//   callerIdCmd, lineName .................... settings (app/settings.h)
//   callCount ................................ call processing tick
//   blockedNumbers ... friends ............... list files (lists/list_files.h)
//   traceWrite, traceRead, trace ............. serial trace (modem/serial_trace.h)
//
// Threads: everything is touched on the UI thread only, except the fields that
// the receive thread shares (rxThread, rxStop, rxFailed, rxEndError, the
// trace), which are atomics or guarded as modem/ says.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/call_record.h"

// The modem's init commands kept in the settings (initcmd1 to initcmd5).
inline constexpr int kInitCmdCount = 5;
// Ports 1 to this have a default device; a higher one only that of its
// environment variable (modem/serial_port.h). The search tries these.
inline constexpr int kComPortMax = 10;

struct MemFile;
struct PlatSerial;
struct PlatThread;
struct PlatEvent;

struct AppContext {
  PlatSerial* port;
  std::atomic<PlatThread*> rxThread;
  std::atomic<int32_t> rxStop;

  PlatEvent* writeEvent;
  PlatEvent* readEvent;

  int32_t hang800;
  int32_t hang900;
  int32_t nameEqNumber;
  int32_t comPort;

  int32_t callCount;

  std::atomic<int32_t> rxFailed;

  MemFile* blockedNumbers;
  MemFile* areaCodes;
  MemFile* blockedNames;
  MemFile* friends;

  std::atomic<int32_t> traceWrite;
  std::atomic<int32_t> traceRead;
  uint16_t trace[256];

  char dataFolder[260];
  char areaCodePath[260];
  char answerCmd[64];
  char hangupCmd[64];
  char initCmds[kInitCmdCount][64];

  // Why the receive thread ended on a failure (its errno, for instance EIO
  // when a USB modem was unplugged); 0 while it runs or after a normal stop.
  // Written by the receive thread before it clears rxThread.
  std::atomic<int32_t> rxEndError;

  // The "screening" settings: non-zero blocks a caller whose number is
  // withheld ("P", or none at all) or unavailable ("O"), once every other
  // test of the decision has let the call pass (screening/screen_call.h).
  int32_t blockPrivate;
  int32_t blockUnavailable;

  // The caller-ID command this modem was found to need in place of the
  // configured one (modem/caller_id_command.h), kept from run to run; empty
  // while none was learned.
  char callerIdCmd[64];

  // The name of the line this program screens ("" for none): the "line"
  // setting (app/settings.h).
  char lineName[33];
};
