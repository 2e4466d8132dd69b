// The feed socket: how other processes of the same user hand text lines to
// the running program (vexor-send, scripts, tests), the stand-in for a
// window message that carries a text.
//
// A Unix stream socket "vexor.sock" in the run-time folder of
// user_folders.h ($XDG_RUNTIME_DIR, else a private folder of our own, refused
// when it is not ours, open to others or a link). Only peers running as the
// same user are served, and a client talks only to a program of its own user
// in a folder it trusts (both checked with SO_PEERCRED, before a byte moves).
//
// The wire format is plain text: each line ends with LF (a CR right before
// it is dropped); the text of a line counts up to its first NUL. A last line
// without LF counts when the peer closes. The program reads no further while
// it has no room for a line (the peer's writes then wait), and closes a
// connection once the peer has closed its side and every line of it was
// taken, so a sender that waits for the close knows its lines arrived. A line
// not yet taken leaves its LF unread, so a program that ends meanwhile
// resets the connection rather than closing it cleanly (a last line without
// LF is the one exception: nothing of it is left to leave unread).
//
// A service's program (its run-time folder is the one systemd made for it,
// user_folders.h) serves root and the members of its group as well: its unit
// opens the folder to that group, and its sockets are made open to the
// group, so an admin's vexor-ctl reaches it. A client there talks only to a
// listener of the folder's owner. Nothing of this for any other program.
//
// Threads: the server side (FeedListen, FeedAccept, FeedReadSome, the line
// buffer) runs on the UI thread; the client side on any thread. No locks:
// every object here belongs to the thread that made it.
#pragma once

#include <cstddef>
#include <functional>

// What one line keeps: the line queue keeps no more than 128 characters, so
// anything past that is dropped as it arrives, never buffered.
constexpr int kFeedLineKept = 128;
// Most bytes taken from one connection per readiness, so a peer that sends
// megabytes cannot hold the UI thread.
constexpr int kFeedReadChunk = 4096;
// A chunk with at most this many line ends is taken only when there is room
// for all of its lines, so a caller-ID block written at once reaches the
// queue whole and its name is there when the tick looks for it. A longer
// chunk takes what there is room for.
constexpr int kFeedWholeLines = 8;

// The sockets' names in the per-user folder: the feed socket, and beside it
// the control socket of vexor-ctl, made, checked and served by the same rules
// (the functions below that take a name).
inline constexpr char kFeedSocketName[] = "vexor.sock";
inline constexpr char kControlSocketName[] = "vexor-ctl.sock";

// The socket's path for this user. 1, or 0 when it does not fit (sockets
// take at most 107 characters).
int FeedSocketPath(char* destination, size_t size);
int SocketPathFor(const char* name, char* destination, size_t size);

// Server. Makes the folder when it is our own fallback, replaces a stale
// socket file (the caller holds the single-instance lock, so no live program
// owns it), binds and listens; the socket is non-blocking. The listening fd,
// or -1 with PlatLastError set.
int FeedListen();
int FeedListenAt(const char* name);
// Closes the listening socket and removes its file.
void FeedStopListening(int listenFd);
void FeedStopListeningAt(int listenFd, const char* name);
// A socket of a tool's own at any path (the modem simulator's control
// socket): made, replaced and removed by the same rules, but in a folder the
// caller chose and checks itself. The listening fd, or -1 (PlatLastError).
int FeedListenPath(const char* path);
void FeedStopListeningPath(int listenFd, const char* path);

// A peer as SO_PEERCRED and SO_PEERGROUPS tell it.
struct FeedPeer {
  unsigned uid;
  unsigned gid;
  const unsigned* groups;  // the supplementary groups
  int groupCount;
};
// Whether the program (running as ownUid and ownGid; service: its run-time
// folder is a service's) serves peer: its own user always; a service also
// root and every member of its group.
bool FeedPeerAllowed(const FeedPeer& peer, unsigned ownUid, unsigned ownGid, bool service);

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
  int ended;          // 1 when the peer closed and its last line waits for room
};

void FeedLineBufferReset(FeedLineBuffer* buffer);
// Gets one line; 1 when it was taken (or ignored), 0 when there is no room
// for it now: it is offered again later.
using FeedDeliver = std::function<int(const char* line)>;
// Takes bytes up to the end of the first line that deliver refuses, that
// line's LF excluded, and gives how many it took: the refused line stays in
// the buffer, and offering the bytes from there again offers it again.
size_t FeedLineBufferPut(FeedLineBuffer* buffer, const char* data, size_t count,
                         const FeedDeliver& deliver);
// The peer closed: a started last line without LF is delivered too. 1 when
// nothing is left, 0 when deliver refused it (the buffer keeps it for the
// next call).
int FeedLineBufferFinish(FeedLineBuffer* buffer, const FeedDeliver& deliver);

enum FeedReadResult {
  FEED_READ_OPEN = 1,    // the connection stays; more may come
  FEED_READ_ENDED = 0,   // the peer closed and every line was taken, or the read failed: close fd
  FEED_READ_WAIT = 2,    // a line waits for room; its bytes and all after them stay unread
};
// Reads at most kFeedReadChunk bytes from fd into buffer, delivering lines.
// room is how many lines the receiver can take now: a chunk of at most
// kFeedWholeLines line ends waits until all of them fit. Only what was taken
// leaves the socket. After FEED_READ_WAIT call it again once there is room;
// the peer's writes wait meanwhile.
FeedReadResult FeedReadSome(int fd, FeedLineBuffer* buffer, int room,
                            const FeedDeliver& deliver);

// 1 when the peer has sent something not read yet (bytes or its close): a
// connection in that state is not silent, however long since its last read.
int FeedPending(int fd);

// Client. Connects to the running program of this user: the fd, or -1 with
// PlatLastError set: ENOENT or ECONNREFUSED, no program runs; EACCES, the
// folder is not this user's private folder (nothing was tried there); EPERM,
// the socket's listener runs as another user (nothing was sent).
int FeedConnect();
int FeedConnectTo(const char* name);
// The same for the socket name in folder, a run-time folder named from
// elsewhere (find_program.h): it must be this user's, 0700 and no link,
// else EACCES. The listener's process id goes to *listener (when not
// nullptr).
int FeedConnectIn(const char* folder, const char* name, long* listener);
// The same for a socket made by FeedListenPath: the listener must run as
// this user; the folder is the caller's to trust.
int FeedConnectPath(const char* path);
// Writes all bytes (blocking, every write bounded by timeoutMs in total).
// 1, or 0 with PlatLastError set.
int FeedSendAll(int fd, const char* data, size_t count, int timeoutMs);
// Ends the sending side and waits until the program closes the connection
// (its sign that every line was queued). 1, or 0 on time-out (ETIMEDOUT) or
// failure; ECONNRESET: the program closed without taking every line.
int FeedAwaitClose(int fd, int timeoutMs);

// Either side, on a connection (not the listening socket). These never wait
// unless told to, and never raise SIGPIPE.
//
// Takes what the peer has sent, at most size bytes: how many (1 or more), 0
// when the peer closed, -1 when nothing is there (PlatLastError EAGAIN) or
// the read failed.
long long FeedReceiveNow(int fd, char* buffer, size_t size);
// The same, after waiting at most timeoutMs for something to arrive: -1 with
// ETIMEDOUT when nothing did.
long long FeedReceive(int fd, char* buffer, size_t size, int timeoutMs);
// Sends what the socket takes now: how many bytes, or -1 (PlatLastError).
long long FeedSendNow(int fd, const char* data, size_t count);
// Closes a connection's fd (nothing for -1).
void FeedClose(int fd);
