#include "platform/close_signal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>

#include "platform/error.h"
#include "platform/syscalls.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t gWriteFd = -1;
int gReadFd = -1;
// What came, apart from the wake-up byte, so a pipe full of one kind never
// loses the other. Lock-free, so the handler may set them.
std::atomic<int> gClosePending{0};
std::atomic<int> gHangupPending{0};
volatile sig_atomic_t gHangupReloads = 0;

void OnSignal(int signal) {
  int saved = errno;
  if (signal == SIGHUP && gHangupReloads) {
    gHangupPending.store(1);
  } else {
    gClosePending.store(1);
  }
  char byte = 1;
  if (gWriteFd >= 0) {
    // A full pipe already holds a pending wake-up: losing this byte is fine.
    ssize_t ignored = PlatSys().write(gWriteFd, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

}  // namespace

int PlatCloseSignalsInstall(int hangupReloads) {
  gHangupReloads = hangupReloads ? 1 : 0;
  if (gReadFd >= 0) return gReadFd;
  int fds[2];
  if (PlatSys().pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    PlatSetLastError(static_cast<unsigned>(errno));
    return -1;
  }
  gReadFd = fds[0];
  gWriteFd = fds[1];
  gClosePending.store(0);
  gHangupPending.store(0);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) PlatSys().sigaction(signal, &action, nullptr);
  return gReadFd;
}

int PlatCloseSignalsTake(int* hangups) {
  if (gReadFd < 0) return 0;
  char bytes[64];
  for (;;) {
    ssize_t got = PlatSys().read(gReadFd, bytes, sizeof bytes);
    if (got > 0) continue;
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  // After the pipe is empty: a signal that comes between leaves its byte
  // for the next call, which then finds nothing new, never the reverse.
  if (hangups) *hangups = gHangupPending.exchange(0);
  return gClosePending.exchange(0);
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
