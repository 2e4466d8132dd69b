// A serial device: exclusive open, raw 9600 8N1 line settings without flow
// control, purge, a wait for received bytes, a read of those there, a
// bounded write, close.
//
// One step per call, so the serial port (modem/serial_port.cpp) can name the
// step that failed. A device is opened, set up and closed on the UI thread;
// while it is open the receive thread waits and reads on it and the UI thread
// writes to it, one read and one write at a time each. Every failing call
// leaves its errno in PlatLastError.
#pragma once

#include <cstdint>

struct PlatSerial;
struct PlatEvent;

// Opens an existing device for reading and writing, exclusively: a device
// that this or another process already holds fails like a missing one.
PlatSerial* PlatSerialOpen(const char* path);
// Reads the device's current line settings (fails for a path that is not a
// terminal). 1 on success, 0 on failure.
int PlatSerialGetState(PlatSerial* serial);
// Applies the settings read by PlatSerialGetState, changed to raw 8 data bits,
// no parity, one stop bit at 9600 baud, no hardware or software flow control,
// every byte passed through; raises DTR and RTS where the device has modem
// lines. 1 on success, 0 on failure.
int PlatSerialSetState(PlatSerial* serial);
// Discards what waits in the input and output buffers. 1 on success.
int PlatSerialPurge(PlatSerial* serial);
// Puts back the line settings PlatSerialGetState read, so a device that
// turned out not to be ours is left in the modes it had. 1 on success.
int PlatSerialRestoreState(PlatSerial* serial);
// Gives up exclusivity and closes. The record is freed in every case; 1 when
// the close succeeded, 0 when it reported a failure.
int PlatSerialClose(PlatSerial* serial);
// The number that messages quote as the device's handle.
unsigned PlatSerialHandle(const PlatSerial* serial);
// The descriptor an event loop watches for received bytes (never closed by
// the watcher); -1 for none.
int PlatSerialFd(const PlatSerial* serial);

// Where a device path leads, so that a device that came back can be told
// from another one that took its place: the node (file system and inode)
// and, when the path is itself a symbolic link, that link, whose inode and
// change time are new whenever it is made again or pointed elsewhere.
struct PlatSerialNode {
  unsigned long long device;
  unsigned long long inode;
  int pseudoTerminal;  // 1: the device end of a pseudo-terminal
  int viaLink;         // 1: the path is a symbolic link; the link's fields below
  unsigned long long linkDevice;
  unsigned long long linkInode;
  long long linkChangedNs;
};
// 1 with *node filled when path leads to an existing node (links followed);
// 0 with the last error set when it does not.
int PlatSerialNodeOf(const char* path, PlatSerialNode* node);
// The node the open device is (as opened, not as its path leads now) and
// the link its path was at the open: 1, or 0 when that could not be learned.
int PlatSerialOpenedNode(const PlatSerial* serial, PlatSerialNode* node);

enum PlatSerialWaitResult {
  PLAT_SERIAL_READABLE = 0,  // a byte can be read
  PLAT_SERIAL_SLICE_OVER,    // nothing within the slice
  PLAT_SERIAL_WOKEN,         // the wake event is signalled
  PLAT_SERIAL_HANGUP,        // the device is gone (read to learn why)
  PLAT_SERIAL_WAIT_FAILED,   // the wait itself failed
};
// Waits at most sliceMs for a received byte or for wake (which may be
// nullptr) to be signalled. The reading thread only: the receive thread, or
// the UI thread while it reads the device itself (modem/serial_port.h).
PlatSerialWaitResult PlatSerialWaitByte(PlatSerial* serial, PlatEvent* wake, int sliceMs);
// Reads the bytes received so far, at most size, without waiting: how many
// it took (1 or more), 0 when none is there, -1 on failure (EIO when the
// device reports its end). The reading thread.
int PlatSerialRead(PlatSerial* serial, unsigned char* bytes, int size);

enum PlatSerialWriteResult {
  PLAT_SERIAL_WRITE_OK = 0,   // every byte was written
  PLAT_SERIAL_WRITE_FAILED,   // the write could not be started
  PLAT_SERIAL_WRITE_TIMEOUT,  // not finished by the deadline; the rest was discarded
  PLAT_SERIAL_WRITE_BROKEN,   // failed while in progress (errno); the rest was discarded
  PLAT_SERIAL_WRITE_SHORT,    // the device stopped taking bytes; the rest was discarded
};
// Writes length bytes within timeoutMs; written receives the count that the
// device took. Whatever is left when the write ends early is discarded from
// the output buffer before this returns, so no stale command trails out later.
// A whole write then gives the processor way once, so that what the caller
// does next cannot hold the bytes up on their way to a software modem.
PlatSerialWriteResult PlatSerialWrite(PlatSerial* serial, const void* bytes, uint32_t length,
                                      int timeoutMs, uint32_t* written);
