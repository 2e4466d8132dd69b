#include "modem/serial_trace.h"

#include <atomic>
#include <cstdio>

#include "base/app_context.h"
#include "base/log.h"

namespace {

// Appends come from the receive thread and the UI thread at once (the modem
// echoes a command while its bytes are being traced). A spin lock keeps each
// append whole without allocating or sleeping; it is held only for a few
// stores per byte, and never while logging.
std::atomic_flag gTraceLock = ATOMIC_FLAG_INIT;

void LockTrace() {
  while (gTraceLock.test_and_set(std::memory_order_acquire)) {
  }
}

void UnlockTrace() { gTraceLock.clear(std::memory_order_release); }

}  // namespace

void TraceAdd(AppContext* app, int count, const unsigned char* bytes, unsigned char direction) {
  if (count <= 0) return;
  LockTrace();
  // Masked, so no index can ever leave the ring.
  int write = app->traceWrite.load(std::memory_order_relaxed) & 0xFF;
  int read = app->traceRead.load(std::memory_order_relaxed) & 0xFF;
  for (int i = 0; i < count; i++) {
    unsigned char data = bytes ? bytes[i] : 0;
    app->trace[write] = static_cast<uint16_t>((direction << 8) | data);
    write = (write + 1) % 256;
    if (write == read) read = (read + 1) % 256;
  }
  app->traceWrite.store(write, std::memory_order_relaxed);
  app->traceRead.store(read, std::memory_order_relaxed);
  UnlockTrace();
}

void TraceTableDump(const unsigned char* bytes, int length, int direction) {
  const char* name = direction == 1 ? "Tx" : "Rx";
  int at = 0;
  while (at < length) {
    int take = length - at < 16 ? length - at : 16;
    // "TraceTableDump: Rx = " and at most 16 five-character forms.
    char line[24 + 16 * 5 + 1];
    int used = std::snprintf(line, sizeof line, "TraceTableDump: %s = ", name);
    for (int i = 0; i < take; i++) {
      unsigned char b = bytes[at + i];
      size_t room = sizeof line - static_cast<size_t>(used);
      int n = (b >= 0x20 && b <= 0x7E) ? std::snprintf(line + used, room, "%c", b)
                                       : std::snprintf(line + used, room, "x'%02X'", b);
      if (n > 0) used += n;
    }
    LogMessage(line, kLogFile);
    at += take;
  }
}

void TraceFlush(AppContext* app) {
  // Take the entries out under the lock, write them out after it: the log is
  // never written while the lock is held.
  uint16_t entries[256];
  int count = 0;
  LockTrace();
  int read = app->traceRead.load(std::memory_order_relaxed) & 0xFF;
  int write = app->traceWrite.load(std::memory_order_relaxed) & 0xFF;
  for (int step = 0; step < 256 && read != write; step++) {
    entries[count++] = app->trace[read];
    read = (read + 1) % 256;
  }
  app->traceWrite.store(0, std::memory_order_relaxed);
  app->traceRead.store(0, std::memory_order_relaxed);
  UnlockTrace();

  unsigned char run[256];
  int runLength = 0;
  int previous = -1;  // neither 0 nor 1
  for (int i = 0; i < count; i++) {
    int direction = entries[i] >> 8;
    if (direction != previous) {
      TraceTableDump(run, runLength, previous);
      runLength = 0;
      previous = direction;
    }
    run[runLength++] = static_cast<unsigned char>(entries[i] & 0xFF);
  }
  if (runLength > 0) TraceTableDump(run, runLength, previous);
}
