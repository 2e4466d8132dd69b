// The feed socket: how other processes of the same user hand text lines to
// the running program (vexor-send, scripts, tests), the stand-in for a
// window message that carries a text.
//
// A Unix stream socket "vexor.sock" in $XDG_RUNTIME_DIR, or, when that is
// unset or not absolute, in a folder of our own, "vexor-<uid>" in the temp
// folder ($TMPDIR, else /tmp), created with mode 0700 and refused when it is
// not ours or open to others. Only peers running as the same user are served
// (checked with SO_PEERCRED on every connection).
//
// The wire format is plain text: each line ends with LF (a CR right before
// it is dropped); the text of a line counts up to its first NUL. A last line
// without LF counts when the peer closes. The program closes a connection
// once the peer has closed its side and every line of it was handed on, so a
// sender that waits for the close knows its lines arrived.
//
// Threads: the server side (FeedListen, FeedAccept, FeedReadSome, the line
// buffer) runs on the UI thread; the client side on any thread. No locks:
// every object here belongs to the thread that made it.
#pragma once

#include <cstddef>

// What one line keeps: the line queue keeps no more than 128 characters, so
// anything past that is dropped as it arrives, never buffered.
constexpr int kFeedLineKept = 128;
// Most bytes taken from one connection per readiness, so a peer that sends
// megabytes cannot hold the UI thread.
constexpr int kFeedReadChunk = 4096;

// The socket's path for this user. 1, or 0 when it does not fit (sockets
// take at most 107 characters).
int FeedSocketPath(char* destination, size_t size);

// Server. Makes the folder when it is our own fallback, replaces a stale
// socket file (the caller holds the single-instance lock, so no live program
// owns it), binds and listens; the socket is non-blocking. The listening fd,
// or -1 with PlatLastError set.
int FeedListen();
// Closes the listening socket and removes its file.
void FeedStopListening(int listenFd);

// Takes one waiting connection. The connection's fd (non-blocking), or -1:
// nothing waiting (*more = 0), or a peer that was refused or failed
// (*more = 1: call again).
int FeedAccept(int listenFd, int* more);

// The line being assembled on one connection.
struct FeedLineBuffer {
  char text[kFeedLineKept + 1];
  int length;         // characters in text
  int cut;            // 1 after a NUL: the rest of the line is dropped
  int pendingCr;      // 1 when the last byte taken was a CR
};

void FeedLineBufferReset(FeedLineBuffer* buffer);
using FeedDeliver = void (*)(const char* line, void* context);
// Takes count bytes; deliver gets each line that ends in them, in order.
void FeedLineBufferPut(FeedLineBuffer* buffer, const char* data, size_t count,
                       FeedDeliver deliver, void* context);
// The peer closed: a started last line without LF is delivered too.
void FeedLineBufferFinish(FeedLineBuffer* buffer, FeedDeliver deliver, void* context);

enum FeedReadResult {
  FEED_READ_OPEN = 1,    // the connection stays; more may come
  FEED_READ_ENDED = 0,   // the peer closed or the read failed: close fd
};
// Reads at most kFeedReadChunk bytes from fd into buffer (delivering lines).
FeedReadResult FeedReadSome(int fd, FeedLineBuffer* buffer, FeedDeliver deliver, void* context);

// Client. Connects to the running program of this user: the fd, or -1 with
// PlatLastError set (ENOENT or ECONNREFUSED: no program runs).
int FeedConnect();
// Writes all bytes (blocking, every write bounded by timeoutMs in total).
// 1, or 0 with PlatLastError set.
int FeedSendAll(int fd, const char* data, size_t count, int timeoutMs);
// Ends the sending side and waits until the program closes the connection
// (its sign that every line was taken). 1, or 0 on time-out (ETIMEDOUT) or
// failure; ECONNRESET: the program closed without reading every line.
int FeedAwaitClose(int fd, int timeoutMs);
