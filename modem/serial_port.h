// The serial port: one "COM%d" port at 9600 8N1 without flow control, its
// receive thread, bounded writes, and the close.
//
// Port n is the device in the environment variable VEXOR_COM<n> when set,
// otherwise the default table (see SerialDevicePath). UI thread: open, send,
// close. Receive thread: CommRxDataThread, which cuts the byte stream into
// lines for the line queue and records every byte in the trace.
//
// Both front ends read the device on their UI thread instead, once the
// modem is up (SerialReadHere below).
//
// The thread is never killed: CloseSerialPort sets rxStop, sets readEvent
// to wake it from its wait for a byte, and joins it. rxStop, rxFailed,
// rxThread and rxEndError are atomics shared by the two threads; the line being
// assembled (rxLine) belongs to the receive thread alone. A device that
// vanishes (a USB modem unplugged) ends the thread like a failed read: logged
// with its errno, rxFailed and rxEndError set, and every later CommSendData
// refused until OpenSerialPort opens a port again (the reconnect does,
// modem/reconnect.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/serial.h"

struct AppContext;

// The device path of port n; 1 when the port has one. 0 with an empty
// destination when it has none (last error ENOENT) or the path does not fit
// (ENAMETOOLONG): a path is never cut.
int SerialDevicePath(int portNumber, char* destination, size_t size);

// 1 (kStatusDone) when the port is open and set up, with the receive thread created but not
// started, and comPort set to it; 0 when anything failed (nothing stays open,
// the failing step is logged with its errno). A failed purge is only logged.
int OpenSerialPort(AppContext* app, int portNumber);
// Starts the receive thread OpenSerialPort created.
void StartRxThread(AppContext* app);
// 0 (kFlagDone) when all length bytes were written (and traced), 1
// (kFlagFailed) on any failure. Blocks the calling thread up to 5 s while the
// device will not take them; on that time-out what was still waiting to go
// out is discarded. Failures are logged
// under callerName, except the quiet refusal once the receive thread ended on
// a read failure. A length of 0 writes nothing and gives 0.
int CommSendData(const char* bytes, uint32_t length, AppContext* app, const char* callerName);
// Ends the receive thread and closes the device; harmless with nothing open.
// Blocks some 0.3 s in fixed pauses and the join (at most a read slice, 100
// ms, without events). Lines already queued stay in the queue.
void CloseSerialPort(AppContext* app);
// As CloseSerialPort, but the device's line settings are first put back as
// they were before OpenSerialPort set them up: for a device that turned out
// to be someone else's.
void ReleaseSerialPort(AppContext* app);
// Where port n's path leads now; 0 when it has no path or leads nowhere.
int SerialPortNode(int portNumber, PlatSerialNode* node);
// The receive thread's body; returns when the thread ends.
void CommRxDataThread(AppContext* app);

// Where the receive thread hands its lines: nullptr (the default) is the line
// queue; a sink takes them instead, on the receive thread, while the reconnect
// waits for the replies of a modem that came back, so that lines fed by
// other programs meanwhile are not taken for replies. Any thread; a line
// being handed over as the sink changes goes to either.
using RxLineSink = int (*)(const char* line);
void SetRxLineSink(RxLineSink sink);

// Reading the device on the UI thread instead (the call driver's, whose
// event loop watches the device itself, so a line is taken in the turn it
// arrives rather than after the receive thread's read and a wake-up). UI
// thread only.
//
// SerialReadHere ends the open port's receive thread, if one runs, leaving
// what it did not read in the device, and gives the descriptor to watch: -1
// when no port is open or its reading has ended (a failed read or wait, as
// the thread's end). The port is read here until it is closed; a port
// opened again has its receive thread again (OpenSerialPort, StartRxThread),
// for the replies of its init commands, until SerialReadHere is called.
int SerialReadHere(AppContext* app);
int SerialReadingHere();  // 1 while the open port is read here
// Reads what the device has now, without waiting, traced and cut into lines
// for the queue (or the sink) as the receive thread does: 1 while the port
// can be read on, 0 when its reading has ended (logged, rxFailed and
// rxEndError set as by the thread's end) or it is not read here.
int SerialReadReady(AppContext* app);
// A wait of the UI thread for the modem's lines (the replies of init
// commands, a held call's next line): sleeps this long, and while the port
// is read here reads what comes meanwhile.
void SerialAwaitBytes(AppContext* app, int milliseconds);

// For tests: forgets a partly assembled line. Call only while no receive
// thread exists.
void SerialRxLineReset();
