#include "platform/feed_socket.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/syscalls.h"
#include "platform/user_folders.h"

namespace {

int FillAddress(sockaddr_un* address, const char* name) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (!SocketPathFor(name, address->sun_path, sizeof address->sun_path)) {
    PlatSetLastError(ENAMETOOLONG);
    return 0;
  }
  return 1;
}

// Waits for events on fd until deadline; 1 ready, 0 timed out or failed.
int WaitFor(int fd, short events, long long deadline) {
  for (;;) {
    long long left = deadline - PlatMonotonicMs();
    if (left <= 0) {
      PlatSetLastError(ETIMEDOUT);
      return 0;
    }
    pollfd entry{fd, events, 0};
    int ready = PlatSys().poll(&entry, 1, static_cast<int>(left));
    if (ready > 0) return 1;
    if (ready < 0 && errno != EINTR) {
      PlatSetLastError(static_cast<unsigned>(errno));
      return 0;
    }
  }
}

// Offers the buffered line; 1 when it was taken, and the buffer is empty again.
int Deliver(FeedLineBuffer* buffer, const FeedDeliver& deliver) {
  buffer->text[buffer->length] = '\0';
  if (!deliver(buffer->text)) return 0;
  FeedLineBufferReset(buffer);
  return 1;
}

// Line ends among count bytes, stopping once past limit.
int CountLineEnds(const char* data, size_t count, int limit) {
  int ends = 0;
  for (size_t i = 0; i < count && ends <= limit; i++) ends += data[i] == '\n';
  return ends;
}

}  // namespace

int FeedSocketPath(char* destination, size_t size) {
  return SocketPathFor(kFeedSocketName, destination, size);
}

int SocketPathFor(const char* name, char* destination, size_t size) {
  // sun_path bounds what any socket path may be, whatever the caller's size.
  char path[sizeof(sockaddr_un::sun_path)];
  if (!PlatRunFilePath(name, path, sizeof path)) return 0;
  size_t length = std::strlen(path);
  if (length >= size) return 0;
  std::memcpy(destination, path, length + 1);
  return 1;
}

int FeedListen() { return FeedListenAt(kFeedSocketName); }

namespace {

// A path of a socket of our own: 1, or 0 (ENAMETOOLONG) when it does not fit.
int FillPathAddress(sockaddr_un* address, const char* path) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  int n = std::snprintf(address->sun_path, sizeof address->sun_path, "%s", path);
  if (n < 0 || static_cast<size_t>(n) >= sizeof address->sun_path) {
    PlatSetLastError(ENAMETOOLONG);
    return 0;
  }
  return 1;
}

int ListenOn(const sockaddr_un& address) {
  int fd = PlatSys().socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    PlatSetLastError(static_cast<unsigned>(errno));
    return -1;
  }
  // Only a socket may be replaced: any other file there is not ours to remove.
  struct stat st;
  if (PlatSys().lstat(address.sun_path, &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      PlatSys().close(fd);
      PlatSetLastError(EEXIST);
      return -1;
    }
    PlatSys().unlink(address.sun_path);
  }
  // Bind with a narrow umask so the socket file is never open to others, not
  // even for an instant. A service's is its group's too: the folder's mode,
  // which its unit sets, says whether the group may come in at all.
  mode_t oldMask = PlatSys().umask(PlatRunFolderIsService() ? 007 : 077);
  int bound = PlatSys().bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  int bindError = errno;
  PlatSys().umask(oldMask);
  if (bound != 0 || PlatSys().listen(fd, 16) != 0) {
    PlatSetLastError(static_cast<unsigned>(bound != 0 ? bindError : errno));
    PlatSys().close(fd);
    return -1;
  }
  return fd;
}

// Closes listenFd and removes the socket file at address (nullptr: a path
// that did not fit, where none can be).
void StopListeningOn(int listenFd, const sockaddr_un* address) {
  if (listenFd < 0) return;
  struct stat onDisk;
  if (address && PlatSys().lstat(address->sun_path, &onDisk) == 0 &&
      S_ISSOCK(onDisk.st_mode)) {
    PlatSys().unlink(address->sun_path);
  }
  PlatSys().close(listenFd);
}

}  // namespace

int FeedListenAt(const char* name) {
  if (!PlatRunFolderPrepare()) return -1;
  sockaddr_un address;
  if (!FillAddress(&address, name)) return -1;
  return ListenOn(address);
}

int FeedListenPath(const char* path) {
  sockaddr_un address;
  if (!FillPathAddress(&address, path)) return -1;
  return ListenOn(address);
}

void FeedStopListening(int listenFd) { FeedStopListeningAt(listenFd, kFeedSocketName); }

void FeedStopListeningAt(int listenFd, const char* name) {
  // The caller still holds the single-instance lock, so the socket file at
  // our path is the one this program made.
  sockaddr_un address;
  StopListeningOn(listenFd, FillAddress(&address, name) ? &address : nullptr);
}

void FeedStopListeningPath(int listenFd, const char* path) {
  sockaddr_un address;
  StopListeningOn(listenFd, FillPathAddress(&address, path) ? &address : nullptr);
}

bool FeedPeerAllowed(const FeedPeer& peer, unsigned ownUid, unsigned ownGid, bool service) {
  if (peer.uid == ownUid) return true;
  if (!service) return false;
  if (peer.uid == 0 || peer.gid == ownGid) return true;
  for (int i = 0; i < peer.groupCount; i++) {
    if (peer.groups[i] == ownGid) return true;
  }
  return false;
}

namespace {

// The peer of a connection, by the kernel's word. False when it cannot be had.
bool PeerAllowed(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (PlatSys().getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
      length != sizeof peer) {
    return false;
  }
  bool service = PlatRunFolderIsService() != 0;
  gid_t groups[256];
  socklen_t groupBytes = sizeof groups;
  int groupCount = 0;
  // The groups matter only to a service, and only for a peer of another user.
  if (service && peer.uid != PlatSys().geteuid() &&
      PlatSys().getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups, &groupBytes) == 0) {
    groupCount = static_cast<int>(groupBytes / sizeof groups[0]);
  }
  unsigned ids[256];
  for (int i = 0; i < groupCount; i++) ids[i] = static_cast<unsigned>(groups[i]);
  FeedPeer asked{static_cast<unsigned>(peer.uid), static_cast<unsigned>(peer.gid), ids, groupCount};
  return FeedPeerAllowed(asked, static_cast<unsigned>(PlatSys().geteuid()),
                         static_cast<unsigned>(PlatSys().getegid()), service);
}

}  // namespace

int FeedAccept(int listenFd, int* more) {
  *more = 0;
  int fd = PlatSys().accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    // A peer that gave up before we took it, or a transient shortage: the
    // next one may still be fine.
    if (errno == ECONNABORTED || errno == EPROTO || errno == EINTR) *more = 1;
    PlatSetLastError(static_cast<unsigned>(errno));
    return -1;
  }
  *more = 1;
  if (!PeerAllowed(fd)) {
    PlatSys().close(fd);
    PlatSetLastError(EACCES);
    return -1;
  }
  return fd;
}

void FeedLineBufferReset(FeedLineBuffer* buffer) {
  buffer->length = 0;
  buffer->cut = 0;
  buffer->pendingCr = 0;
  buffer->ended = 0;
  buffer->text[0] = '\0';
}

size_t FeedLineBufferPut(FeedLineBuffer* buffer, const char* data, size_t count,
                         const FeedDeliver& deliver) {
  for (size_t i = 0; i < count; i++) {
    char c = data[i];
    if (c == '\n') {
      if (!Deliver(buffer, deliver)) return i;
      continue;
    }
    // A CR counts only when it is not the first half of CR LF.
    if (buffer->pendingCr) {
      buffer->pendingCr = 0;
      if (!buffer->cut && buffer->length < kFeedLineKept) buffer->text[buffer->length++] = '\r';
    }
    if (c == '\r') {
      buffer->pendingCr = 1;
      continue;
    }
    if (c == '\0') {
      buffer->cut = 1;
      continue;
    }
    if (!buffer->cut && buffer->length < kFeedLineKept) buffer->text[buffer->length++] = c;
  }
  return count;
}

int FeedLineBufferFinish(FeedLineBuffer* buffer, const FeedDeliver& deliver) {
  if (buffer->pendingCr) {
    buffer->pendingCr = 0;
    if (!buffer->cut && buffer->length < kFeedLineKept) buffer->text[buffer->length++] = '\r';
  }
  if (buffer->length > 0 && !Deliver(buffer, deliver)) {
    buffer->ended = 1;
    return 0;
  }
  FeedLineBufferReset(buffer);
  return 1;
}

FeedReadResult FeedReadSome(int fd, FeedLineBuffer* buffer, int room,
                            const FeedDeliver& deliver) {
  if (buffer->ended) {
    return FeedLineBufferFinish(buffer, deliver) ? FEED_READ_ENDED : FEED_READ_WAIT;
  }
  // Look first, take after: what the receiver has no room for stays in the
  // socket, where it holds the peer's writes back instead of our memory.
  char chunk[kFeedReadChunk];
  ssize_t seen;
  do {
    seen = PlatSys().recv(fd, chunk, sizeof chunk, MSG_PEEK);
  } while (seen < 0 && errno == EINTR);
  if (seen < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return FEED_READ_OPEN;
    PlatSetLastError(static_cast<unsigned>(errno));
    return FEED_READ_ENDED;
  }
  if (seen == 0) {
    return FeedLineBufferFinish(buffer, deliver) ? FEED_READ_ENDED : FEED_READ_WAIT;
  }
  size_t count = static_cast<size_t>(seen);
  int ends = CountLineEnds(chunk, count, kFeedWholeLines);
  if (ends > room && ends <= kFeedWholeLines) return FEED_READ_WAIT;
  size_t taken = FeedLineBufferPut(buffer, chunk, count, deliver);
  // Only this thread reads the socket, so the bytes looked at are still first.
  for (size_t left = taken; left > 0;) {
    ssize_t got = PlatSys().read(fd, chunk, left);
    if (got > 0) {
      left -= static_cast<size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      if (got < 0) PlatSetLastError(static_cast<unsigned>(errno));
      return FEED_READ_ENDED;
    }
  }
  if (taken < count) return FEED_READ_WAIT;
  // A short chunk may be all the peer had to say: its close, seen now rather
  // than at a readiness of its own, ends the connection (and confirms it to
  // the peer) without waiting for another turn.
  if (count < sizeof chunk && PlatSys().recv(fd, chunk, 1, MSG_PEEK) == 0) {
    return FeedLineBufferFinish(buffer, deliver) ? FEED_READ_ENDED : FEED_READ_WAIT;
  }
  return FEED_READ_OPEN;
}

int FeedPending(int fd) {
  pollfd entry{fd, POLLIN, 0};
  int ready;
  do {
    ready = PlatSys().poll(&entry, 1, 0);
  } while (ready < 0 && errno == EINTR);
  return ready > 0 && (entry.revents & (POLLIN | POLLHUP)) != 0;
}

int FeedConnect() { return FeedConnectTo(kFeedSocketName); }

namespace {

// Connects to the socket at address and makes sure the user owner listens
// there; the listener's process id into *listener when asked for.
int ConnectChecked(const sockaddr_un& address, unsigned owner, long* listener) {
  int fd = PlatSys().socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    PlatSetLastError(static_cast<unsigned>(errno));
    return -1;
  }
  for (;;) {
    if (PlatSys().connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      break;
    }
    if (errno == EINTR) continue;
    PlatSetLastError(static_cast<unsigned>(errno));
    PlatSys().close(fd);
    return -1;
  }
  // The listener must be the folder's user, whoever could reach the folder.
  ucred peer{};
  socklen_t length = sizeof peer;
  if (PlatSys().getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
      length != sizeof peer || peer.uid != owner) {
    PlatSys().close(fd);
    PlatSetLastError(EPERM);
    return -1;
  }
  if (listener) *listener = peer.pid;
  return fd;
}

}  // namespace

int FeedConnectTo(const char* name) {
  sockaddr_un address;
  if (!FillAddress(&address, name)) return -1;
  // What the program checks before it listens, checked before we talk: in a
  // folder someone else made, anyone may be listening.
  unsigned owner = 0;
  if (!PlatRunFolderCheck(&owner)) return -1;
  return ConnectChecked(address, owner, nullptr);
}

int FeedConnectIn(const char* folder, const char* name, long* listener) {
  sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  int n = std::snprintf(address.sun_path, sizeof address.sun_path, "%s/%s", folder, name);
  if (n < 0 || static_cast<size_t>(n) >= sizeof address.sun_path) {
    PlatSetLastError(ENAMETOOLONG);
    return -1;
  }
  if (!PlatFolderIsPrivate(folder, PLAT_FOLDER_OURS_ALONE)) {
    PlatSetLastError(static_cast<unsigned>(errno));
    return -1;
  }
  return ConnectChecked(address, static_cast<unsigned>(PlatSys().geteuid()), listener);
}

int FeedConnectPath(const char* path) {
  sockaddr_un address;
  if (!FillPathAddress(&address, path)) return -1;
  return ConnectChecked(address, static_cast<unsigned>(PlatSys().geteuid()), nullptr);
}

int FeedSendAll(int fd, const char* data, size_t count, int timeoutMs) {
  long long deadline = PlatMonotonicMs() + timeoutMs;
  size_t done = 0;
  while (done < count) {
    if (!WaitFor(fd, POLLOUT, deadline)) return 0;
    ssize_t sent = PlatSys().send(fd, data + done, count - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      done += static_cast<size_t>(sent);
    } else if (sent < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      PlatSetLastError(static_cast<unsigned>(errno));
      return 0;
    }
  }
  return 1;
}

int FeedAwaitClose(int fd, int timeoutMs) {
  if (PlatSys().shutdown(fd, SHUT_WR) != 0) {
    PlatSetLastError(static_cast<unsigned>(errno));
    return 0;
  }
  long long deadline = PlatMonotonicMs() + timeoutMs;
  char sink[256];
  for (;;) {
    if (!WaitFor(fd, POLLIN, deadline)) return 0;
    ssize_t got = PlatSys().recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (got == 0) return 1;
    if (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      // A reset (ECONNRESET) is no confirmation: a Unix socket resets its
      // peer only when it closes with bytes still unread, so some of our
      // lines never reached the program (a crowd of senders past its limit,
      // a peer it refused, an end in mid-read).
      PlatSetLastError(static_cast<unsigned>(errno));
      return 0;
    }
  }
}

long long FeedReceiveNow(int fd, char* buffer, size_t size) {
  for (;;) {
    ssize_t got = PlatSys().recv(fd, buffer, size, MSG_DONTWAIT);
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

long long FeedReceive(int fd, char* buffer, size_t size, int timeoutMs) {
  long long deadline = PlatMonotonicMs() + timeoutMs;
  for (;;) {
    if (!WaitFor(fd, POLLIN, deadline)) return -1;
    long long got = FeedReceiveNow(fd, buffer, size);
    if (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return got;
  }
}

long long FeedSendNow(int fd, const char* data, size_t count) {
  for (;;) {
    ssize_t sent = PlatSys().send(fd, data, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0 || errno != EINTR) return sent;
  }
}

void FeedClose(int fd) {
  if (fd >= 0) PlatSys().close(fd);
}
