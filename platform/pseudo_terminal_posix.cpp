#include "platform/pseudo_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <termios.h>

#include "platform/error.h"
#include "platform/syscalls.h"

struct PlatPseudoTerminal {
  int near = -1;
  int far = -1;
  std::string path;
};

namespace {

// Closes what is open and keeps the error that made us give up.
PlatPseudoTerminal* GiveUp(PlatPseudoTerminal* terminal) {
  unsigned error = static_cast<unsigned>(errno);
  PlatPseudoTerminalClose(terminal);
  PlatSetLastError(error);
  return nullptr;
}

}  // namespace

PlatPseudoTerminal* PlatPseudoTerminalOpen() {
  auto* terminal = new PlatPseudoTerminal;
  terminal->near = PlatSys().posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (terminal->near < 0 || PlatSys().grantpt(terminal->near) != 0 ||
      PlatSys().unlockpt(terminal->near) != 0) {
    return GiveUp(terminal);
  }
  char path[128];
  int named = PlatSys().ptsname_r(terminal->near, path, sizeof path);
  if (named != 0) {
    errno = named;
    return GiveUp(terminal);
  }
  terminal->path = path;
  terminal->far = PlatSys().open(path, O_RDWR | O_NOCTTY | O_CLOEXEC, 0);
  struct termios settings;
  if (terminal->far < 0 || PlatSys().tcgetattr(terminal->far, &settings) != 0) {
    return GiveUp(terminal);
  }
  cfmakeraw(&settings);
  cfsetispeed(&settings, B9600);
  cfsetospeed(&settings, B9600);
  if (PlatSys().tcsetattr(terminal->far, TCSANOW, &settings) != 0) return GiveUp(terminal);
  return terminal;
}

void PlatPseudoTerminalClose(PlatPseudoTerminal* terminal) {
  if (!terminal) return;
  if (terminal->near >= 0) PlatSys().close(terminal->near);
  if (terminal->far >= 0) PlatSys().close(terminal->far);
  delete terminal;
}

const char* PlatPseudoTerminalPath(const PlatPseudoTerminal* terminal) {
  return terminal->path.c_str();
}

int PlatPseudoTerminalFd(const PlatPseudoTerminal* terminal) { return terminal->near; }

long long PlatPseudoTerminalWrite(PlatPseudoTerminal* terminal, const void* data, size_t count) {
  for (;;) {
    ssize_t n = PlatSys().write(terminal->near, data, count);
    if (n >= 0) return n;
    if (errno != EINTR) {
      PlatSetLastError(static_cast<unsigned>(errno));
      return -1;
    }
  }
}
