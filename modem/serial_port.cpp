#include "modem/serial_port.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/app_context.h"
#include "base/log.h"
#include "base/result.h"
#include "modem/line_queue.h"
#include "modem/serial_trace.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/event.h"
#include "platform/serial.h"
#include "platform/thread.h"

namespace {

// The line being assembled; the receive thread alone touches it. It survives
// a close in mid-line on purpose: the leftover begins the next line received.
char rxLine[kQueueLineMax + 1];
int rxLineLength = 0;

// The handle of the receive thread OpenSerialPort created, kept for the join.
// The context's rxThread says whether the thread still runs (the thread clears it as
// it ends); this says whether there is a thread to release. UI thread only.
PlatThread* rxHandle = nullptr;

// The open port is read by the UI thread itself (SerialReadHere), not by a
// receive thread. UI thread only; a close or an open ends it.
bool readHere = false;

constexpr int kWriteTimeoutMs = 5000;
// The longest device path taken, as long as any path the system can open.
constexpr size_t kDevicePathMax = 4095;
constexpr int kReadSliceMs = 100;
// With a wake event a stop request ends the wait at once, so the wait need
// not look at rxStop often: an idle line then costs a wake-up a minute, not
// ten a second (a box that runs for months on a small machine).
constexpr int kEventSliceMs = 60000;
// A pseudo-terminal hands over at most about 4 kB at a time.
constexpr int kReadChunk = 4096;

// Default devices of COM1..COM10: the PC's own ports, then USB modems, then
// USB-serial adapters.
const char* const kDefaultDevices[kComPortMax] = {
    "/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyS2",   "/dev/ttyS3",   "/dev/ttyACM0",
    "/dev/ttyACM1", "/dev/ttyACM2", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2",
};

// Where the receive thread's lines go: the line queue, or the sink the
// reconnect sets while it talks to a modem that came back.
std::atomic<RxLineSink> rxSink{nullptr};

void QueueAssembledLine() {
  rxLine[rxLineLength] = '\0';
  RxLineSink sink = rxSink.load();
  if (sink) {
    sink(rxLine);
  } else {
    QueAdd(rxLine);  // a refused line is lost
  }
  rxLineLength = 0;
}

// Traced by the caller, as the bytes were read.
void TakeByte(unsigned char byte) {
  if (byte == '\r' || byte == '\n') {
    // The LF of CR LF and empty lines give no line.
    if (rxLineLength > 0) QueueAssembledLine();
    return;
  }
  if (rxLineLength >= kQueueLineMax) QueueAssembledLine();
  rxLine[rxLineLength++] = static_cast<char>(byte);
}

// A read that cannot be had: the thread ends, and every later send is refused.
void EndOnReadFailure(AppContext* app, unsigned code) {
  LogPrintf(kLogFile, "%s: ReadFile failed, return code %u", "CommRxDataThread", code);
  app->rxFailed.store(1);
  app->rxEndError.store(code != 0 ? static_cast<int32_t>(code) : EIO);
}

// Reads what came after a wait that found the device readable or hung up,
// traces it and cuts it into lines; false when the reading ends on it.
bool TakeWhatCame(AppContext* app, PlatSerialWaitResult wait) {
  // Everything received so far in one read: a burst is taken at the
  // speed of the machine, not a byte per wake-up.
  unsigned char bytes[kReadChunk];
  int got = PlatSerialRead(app->port, bytes, kReadChunk);
  if (got < 0 || (got == 0 && wait == PLAT_SERIAL_HANGUP)) {
    EndOnReadFailure(app, got < 0 ? PlatLastError() : EIO);
    return false;
  }
  TraceAdd(app, got, bytes, 0);
  for (int i = 0; i < got; i++) TakeByte(bytes[i]);
  return true;
}

void EndOnWaitFailure(AppContext* app) {
  unsigned code = PlatLastError();
  LogPrintf(kLogFile, "%s: WaitForSingleObject rc WAIT_FAILED", "CommRxDataThread");
  app->rxEndError.store(code != 0 ? static_cast<int32_t>(code) : EIO);
}

void ReceiveLoop(AppContext* app) {
  for (;;) {
    // Wait for a byte in slices. The wake event (set by CloseSerialPort
    // after rxStop) ends the wait at once; rxStop is looked at between slices
    // as well, so a port opened without events still stops within a short
    // slice.
    PlatSerialWaitResult wait;
    for (;;) {
      wait = PlatSerialWaitByte(app->port, app->readEvent,
                                app->readEvent ? kEventSliceMs : kReadSliceMs);
      if (wait == PLAT_SERIAL_READABLE || wait == PLAT_SERIAL_HANGUP) break;
      if (wait == PLAT_SERIAL_WAIT_FAILED) {
        EndOnWaitFailure(app);
        return;
      }
      if (app->rxStop.load()) return;
      if (wait == PLAT_SERIAL_WOKEN) PlatSleepMs(kReadSliceMs);  // set without a stop: not ours
    }
    // A byte that completes the wait after the stop request is left unread:
    // neither traced nor queued.
    if (app->rxStop.load()) return;
    if (!TakeWhatCame(app, wait)) return;
    if (app->rxStop.load()) return;
  }
}

}  // namespace

int SerialDevicePath(int portNumber, char* destination, size_t size) {
  if (!destination || size == 0) return 0;
  destination[0] = '\0';
  PlatSetLastError(ENOENT);
  if (portNumber < 1) return 0;
  char name[32];
  std::snprintf(name, sizeof name, "VEXOR_COM%d", portNumber);
  // One byte more than the longest path taken, so a longer value shows as
  // cut instead of naming some other file.
  char value[kDevicePathMax + 2];
  const char* source = nullptr;
  if (PlatGetEnv(name, value, sizeof value)) {
    // Set but empty: the port has no device (a way to keep the search away
    // from a port).
    if (value[0] == '\0') return 0;
    if (std::strlen(value) > kDevicePathMax) {
      PlatSetLastError(ENAMETOOLONG);
      return 0;
    }
    source = value;
  } else if (portNumber <= kComPortMax) {
    source = kDefaultDevices[portNumber - 1];
  } else {
    return 0;
  }
  int n = std::snprintf(destination, size, "%s", source);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    destination[0] = '\0';
    PlatSetLastError(ENAMETOOLONG);
    return 0;
  }
  return 1;
}

int OpenSerialPort(AppContext* app, int portNumber) {
  char device[16];
  std::snprintf(device, sizeof device, "COM%d", portNumber);

  char path[kDevicePathMax + 1];
  if (!SerialDevicePath(portNumber, path, sizeof path)) {
    LogPrintf(kLogFile, "%s: CreateFile failed for %s, return code %u", "OpenSerialPort", device,
              PlatLastError());
    return kStatusFailed;
  }
  PlatSerial* serial = PlatSerialOpen(path);
  if (!serial) {
    LogPrintf(kLogFile, "%s: CreateFile failed for %s, return code %u", "OpenSerialPort", device,
              PlatLastError());
    return kStatusFailed;
  }
  if (!PlatSerialGetState(serial)) {
    unsigned code = PlatLastError();
    LogPrintf(kLogFile, "%s: GetCommState failed for %s, return code %u", "OpenSerialPort", device,
              code);
    PlatSerialClose(serial);
    return kStatusFailed;
  }
  if (!PlatSerialSetState(serial)) {
    unsigned code = PlatLastError();
    LogPrintf(kLogFile, "%s: SetCommState failed for %s, return code %u", "OpenSerialPort", device,
              code);
    PlatSerialClose(serial);
    return kStatusFailed;
  }
  if (!PlatSerialPurge(serial)) {
    LogPrintf(kLogFile, "%s: PurgeComm failed for %s, return code %u", "OpenSerialPort", device,
              PlatLastError());
  }

  app->rxStop.store(0);
  app->rxEndError.store(0);
  // A refusal left by a lost port belongs to that port: every
  // OpenSerialPort that gets this far has ended any receive thread.
  app->rxFailed.store(0);
  // The last close set the wake event; the new thread must not see it.
  if (app->readEvent) PlatEventReset(app->readEvent);
  PlatThread* thread = PlatThreadCreateSuspended([app] { CommRxDataThread(app); });
  if (!thread) {
    unsigned code = PlatLastError();
    app->rxThread.store(nullptr);
    LogPrintf(kLogFile, "%s: CreateThread failed, return code %u", "OpenSerialPort", code);
    PlatSerialClose(serial);
    return kStatusFailed;
  }
  rxHandle = thread;
  readHere = false;
  app->rxThread.store(thread);
  app->port = serial;
  app->comPort = portNumber;
  return kStatusDone;
}

void StartRxThread(AppContext* app) {
  (void)app;
  PlatThreadStart(rxHandle);
}

int CommSendData(const char* bytes, uint32_t length, AppContext* app, const char* callerName) {
  if (length == 0) return kFlagDone;
  if (app->rxFailed.load()) return kFlagFailed;

  uint32_t written = 0;
  PlatSerialWriteResult result = PlatSerialWrite(app->port, bytes, length, kWriteTimeoutMs, &written);
  unsigned code = PlatLastError();
  unsigned handle = PlatSerialHandle(app->port);
  switch (result) {
    case PLAT_SERIAL_WRITE_OK:
      break;
    case PLAT_SERIAL_WRITE_FAILED:
      LogPrintf(kLogFile, "%s: %s: WriteFile failed, handle %u, return code %u, bytes requested %u",
                callerName, "CommSendData", handle, code, length);
      return kFlagFailed;
    case PLAT_SERIAL_WRITE_TIMEOUT:
      LogPrintf(kLogFile, "%s: %s: WaitForSingleObject rc WAIT_TIMEOUT", callerName,
                "CommSendData");
      return kFlagFailed;
    case PLAT_SERIAL_WRITE_BROKEN:
      LogPrintf(kLogFile, "%s: GetOverlappedResult rc %u", "CommSendData", code);
      return kFlagFailed;
    case PLAT_SERIAL_WRITE_SHORT:
      LogPrintf(kLogFile,
                "%s: %s: WriteFile failed, handle %u, bytes requested %u, bytes written %u",
                callerName, "CommSendData", handle, length, written);
      return kFlagFailed;
  }
  // The ring keeps the last 255 bytes, so a longer write needs only its tail.
  uint32_t keep = length > 255 ? 255 : length;
  TraceAdd(app, static_cast<int>(keep),
           reinterpret_cast<const unsigned char*>(bytes) + (length - keep), 1);
  return kFlagDone;
}

namespace {

// Ends and releases the receive thread, if there is one.
void JoinRxThread(AppContext* app) {
  if (!rxHandle) return;
  // Woken by the event, or without one at the latest after one read slice; a thread
  // never started is released without running.
  app->rxStop.store(1);
  if (app->readEvent) PlatEventSet(app->readEvent);
  PlatThreadJoin(rxHandle);
  rxHandle = nullptr;
  app->rxThread.store(nullptr);
}

void ClosePort(AppContext* app, bool restoreModes) {
  readHere = false;
  if (app->rxThread.load() != nullptr) {
    app->rxStop.store(1);
    if (app->readEvent) PlatEventSet(app->readEvent);
    PlatSleepMs(100);
  }
  JoinRxThread(app);
  PlatSleepMs(20);
  if (app->port) {
    if (restoreModes && !PlatSerialRestoreState(app->port)) {
      LogPrintf(kLogFile, "%s: SetCommState failed for COM%d, return code %u", "ReleaseSerialPort",
                app->comPort, PlatLastError());
    }
    unsigned handle = PlatSerialHandle(app->port);
    if (!PlatSerialClose(app->port)) {
      LogPrintf(kLogFile, "%s: CloseHandle failed for COM%d, handle %u, return code %u",
                "CloseSerialPort", app->comPort, handle, PlatLastError());
    }
    app->port = nullptr;
  }
  PlatSleepMs(200);
}

}  // namespace

void CloseSerialPort(AppContext* app) { ClosePort(app, false); }

void ReleaseSerialPort(AppContext* app) { ClosePort(app, true); }

int SerialPortNode(int portNumber, PlatSerialNode* node) {
  *node = PlatSerialNode{};
  char path[kDevicePathMax + 1];
  if (!SerialDevicePath(portNumber, path, sizeof path)) return 0;
  return PlatSerialNodeOf(path, node);
}

void CommRxDataThread(AppContext* app) {
  PlatSleepMs(1);
  if (!app->rxStop.load()) ReceiveLoop(app);
  app->rxThread.store(nullptr);
}

int SerialReadHere(AppContext* app) {
  if (!app->port || app->rxEndError.load() != 0) return -1;
  if (!readHere) {
    // Bytes the thread has not read when it stops stay in the device, for
    // us; a line it began is ours to finish (its end happens before).
    JoinRxThread(app);
    if (app->rxEndError.load() != 0) return -1;  // it ended on a failure first
    app->rxStop.store(0);
    if (app->readEvent) PlatEventReset(app->readEvent);
    readHere = true;
  }
  return PlatSerialFd(app->port);
}

int SerialReadingHere() { return readHere ? 1 : 0; }

int SerialReadReady(AppContext* app) {
  if (!readHere || !app->port || app->rxEndError.load() != 0) return 0;
  PlatSerialWaitResult wait = PlatSerialWaitByte(app->port, nullptr, 0);
  switch (wait) {
    case PLAT_SERIAL_READABLE:
    case PLAT_SERIAL_HANGUP:
      return TakeWhatCame(app, wait) ? 1 : 0;
    case PLAT_SERIAL_WAIT_FAILED:
      EndOnWaitFailure(app);
      return 0;
    case PLAT_SERIAL_SLICE_OVER:
    case PLAT_SERIAL_WOKEN:
      break;
  }
  return 1;
}

void SerialAwaitBytes(AppContext* app, int milliseconds) {
  if (!readHere || !app->port || app->rxEndError.load() != 0) {
    PlatSleepMs(milliseconds);
    return;
  }
  // The whole time, as the sleep it stands for: a caller counts its tries
  // in these waits, and bytes that trickle in must not use them up.
  long long deadline = PlatMonotonicMs() + milliseconds;
  for (long long left = milliseconds; left > 0; left = deadline - PlatMonotonicMs()) {
    PlatSerialWaitResult wait = PlatSerialWaitByte(app->port, nullptr, static_cast<int>(left));
    bool ended = false;
    if (wait == PLAT_SERIAL_READABLE || wait == PLAT_SERIAL_HANGUP) {
      ended = !TakeWhatCame(app, wait);
    } else if (wait == PLAT_SERIAL_WAIT_FAILED) {
      EndOnWaitFailure(app);
      ended = true;
    }
    if (ended) {
      PlatSleepMs(static_cast<int>(deadline - PlatMonotonicMs()));
      return;
    }
  }
}

void SerialRxLineReset() { rxLineLength = 0; }

void SetRxLineSink(RxLineSink sink) { rxSink.store(sink); }
