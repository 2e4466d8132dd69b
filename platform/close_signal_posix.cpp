#include "platform/close_signal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>

#include "platform/error.h"
#include "platform/syscalls.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t gWriteFd = -1;
int gReadFd = -1;

void OnSignal(int) {
  int saved = errno;
  char byte = 1;
  if (gWriteFd >= 0) {
    // A full pipe already holds a pending close: losing this byte is fine.
    ssize_t ignored = PlatSys().write(gWriteFd, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

}  // namespace

int PlatCloseSignalsInstall() {
  if (gReadFd >= 0) return gReadFd;
  int fds[2];
  if (PlatSys().pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    PlatSetLastError(static_cast<unsigned>(errno));
    return -1;
  }
  gReadFd = fds[0];
  gWriteFd = fds[1];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) PlatSys().sigaction(signal, &action, nullptr);
  return gReadFd;
}

int PlatCloseSignalsTake() {
  if (gReadFd < 0) return 0;
  int taken = 0;
  char bytes[64];
  for (;;) {
    ssize_t got = PlatSys().read(gReadFd, bytes, sizeof bytes);
    if (got > 0) {
      taken += static_cast<int>(got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return taken;
  }
}

void PlatCloseSignalsRemove() {
  if (gReadFd < 0) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) PlatSys().sigaction(signal, &action, nullptr);
  int writeFd = gWriteFd;
  gWriteFd = -1;
  PlatSys().close(writeFd);
  PlatSys().close(gReadFd);
  gReadFd = -1;
}

void PlatIgnoreBrokenPipes() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  PlatSys().sigaction(SIGPIPE, &action, nullptr);
}
