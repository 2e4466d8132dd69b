// vexor-modemsim: options, the pseudo-terminal, the control channels and the
// poll loop. See sim.h for the modem itself and --help for the commands.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "base/program_info.h"
#include "sim.h"

namespace {

const char* const kUsage =
    "usage: vexor-modemsim [--link PATH] [--control SOCKET] [--transcript FILE] [--cid]\n"
    "       vexor-modemsim --tell SOCKET COMMAND...\n"
    "       vexor-modemsim --help | --version\n"
    "\n"
    "Simulates a Hayes caller-ID modem on a pseudo-terminal. The first line on\n"
    "standard output is the terminal's device path; point a program's serial\n"
    "port at it (for Vexor: VEXOR_COM1=/dev/pts/N, or --link and VEXOR_COM1=PATH).\n"
    "\n"
    "  --link PATH         also make PATH a symbolic link to the device (removed at exit\n"
    "                      and by vanish; return links it to the new device)\n"
    "  --control SOCKET    take control commands on a Unix socket as well as stdin\n"
    "                      (then end of input on stdin does not end the simulator)\n"
    "  --transcript FILE   write \"<ms> <kind> <text>\" for every line each way and every\n"
    "                      hook change; ms is CLOCK_MONOTONIC. Kinds: host (a command\n"
    "                      line received), echo, modem (a line sent), raw, ring N,\n"
    "                      hook on|off, call, control, vanish\n"
    "  --cid               start with caller-ID reporting on\n"
    "  --tell SOCKET CMD   send one control command to a running simulator, print\n"
    "                      its answer; exit status 0 when it begins with \"ok\"\n"
    "\n"
    "The modem: echo on until ATE0; verbose results with CR LF around them; AT, ATZ,\n"
    "ATE0/1, ATH0/1 (on and off hook), ATA (off hook), ATI0, AT#CID=n and\n"
    "AT+VCID=n (caller-ID reporting), and a few harmless settings (V, Q, L, M, X,\n"
    "S, &); anything else is ERROR.\n"
    "\n";

volatile sig_atomic_t gStop = 0;
int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
  gStop = 1;
  char c = 1;
  ssize_t ignored = write(gSignalPipe[1], &c, 1);
  (void)ignored;
}

struct Client {
  int fd;
  std::string input;
};

constexpr size_t kMaxControlLine = 4096;
constexpr size_t kMaxClients = 16;

int Tell(const char* socketPath, int argc, char** argv, int first) {
  std::string line;
  for (int i = first; i < argc; i++) {
    if (!line.empty()) line += ' ';
    line += argv[i];
  }
  line += '\n';
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || std::strlen(socketPath) >= sizeof address.sun_path) {
    std::fprintf(stderr, "vexor-modemsim: bad socket %s\n", socketPath);
    return 2;
  }
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath);
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
    std::fprintf(stderr, "vexor-modemsim: cannot reach %s: %s\n", socketPath, std::strerror(errno));
    return 2;
  }
  if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    std::fprintf(stderr, "vexor-modemsim: send failed: %s\n", std::strerror(errno));
    return 2;
  }
  std::string reply;
  char c;
  while (reply.size() < kMaxControlLine) {
    ssize_t n = read(fd, &c, 1);
    if (n <= 0 || c == '\n') break;
    reply += c;
  }
  close(fd);
  std::printf("%s\n", reply.c_str());
  return reply.compare(0, 2, "ok") == 0 ? 0 : 1;
}

int Listen(const std::string& path) {
  struct sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path.c_str());
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 8) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  chmod(path.c_str(), 0600);
  return fd;
}

// Writes what the device takes; what it does not take is lost, as on a line
// that nobody reads.
void WireOut(Sim& sim, int master, const std::string& bytes) {
  size_t done = 0;
  while (master >= 0 && done < bytes.size()) {
    ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (done < bytes.size()) Note(sim, "lost", std::to_string(bytes.size() - done) + " bytes");
}

void Answer(int fd, const std::string& reply) {
  std::string line = reply + "\n";
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = write(fd, line.data() + done, line.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      struct pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return;
    } else {
      return;
    }
  }
}

// Runs every complete line in input; false when a line was too long.
bool RunLines(Sim& sim, std::string& input, int replyFd, bool* quit) {
  size_t end;
  while ((end = input.find('\n')) != std::string::npos) {
    std::string line = input.substr(0, end);
    input.erase(0, end + 1);
    std::string reply;
    ControlCommand(sim, line, &reply, quit);
    Answer(replyFd, reply);
    if (*quit) return true;
  }
  if (input.size() > kMaxControlLine) {
    input.clear();
    Answer(replyFd, "error line too long");
    return false;
  }
  return true;
}

// A pseudo-terminal in raw 9600 8N1: the master for us, the device path
// for the program under test.
bool OpenDevice(int* masterOut, int* slaveOut, std::string* device, std::string* why) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    *why = std::string("no pseudo-terminal: ") + std::strerror(errno);
    if (master >= 0) close(master);
    return false;
  }
  *device = ptsname(master);
  // Our own hold on the device end: the master stays usable while the
  // program under test closes and reopens its port.
  int slave = open(device->c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios t;
  if (slave < 0 || tcgetattr(slave, &t) != 0) {
    *why = "cannot set up " + *device + ": " + std::strerror(errno);
    close(master);
    if (slave >= 0) close(slave);
    return false;
  }
  cfmakeraw(&t);
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  tcsetattr(slave, TCSANOW, &t);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  *masterOut = master;
  *slaveOut = slave;
  return true;
}

// Points linkPath (when given) at device, replacing a link already there.
bool LinkDevice(const std::string& linkPath, const std::string& device, std::string* why) {
  if (linkPath.empty()) return true;
  struct stat st;
  if (lstat(linkPath.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      *why = linkPath + " exists and is not a link";
      return false;
    }
    unlink(linkPath.c_str());
  }
  if (symlink(device.c_str(), linkPath.c_str()) != 0) {
    *why = "cannot link " + linkPath + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerInfoOption(argc, argv, "vexor-modemsim", (std::string(kUsage) + kControlHelp).c_str())) {
    return 0;
  }
  std::string linkPath;
  std::string controlPath;
  std::string transcriptPath;
  bool cid = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kControlHelp, stdout);
      return 0;
    } else if (a == "--tell" && i + 2 < argc) {
      return Tell(argv[i + 1], argc, argv, i + 2);
    } else if (a == "--link" && i + 1 < argc) {
      linkPath = argv[++i];
    } else if (a == "--control" && i + 1 < argc) {
      controlPath = argv[++i];
    } else if (a == "--transcript" && i + 1 < argc) {
      transcriptPath = argv[++i];
    } else if (a == "--cid") {
      cid = true;
    } else {
      std::fprintf(stderr, "vexor-modemsim: unknown argument %s (see --help)\n", a.c_str());
      return 2;
    }
  }

  Sim sim;
  sim.callerIdOn = cid;
  sim.startCallerIdOn = cid;
  if (!transcriptPath.empty()) {
    sim.transcriptFd =
        open(transcriptPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (sim.transcriptFd < 0) {
      std::fprintf(stderr, "vexor-modemsim: cannot write %s: %s\n", transcriptPath.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }

  int master = -1;
  int slave = -1;
  std::string device;
  std::string why;
  if (!OpenDevice(&master, &slave, &device, &why) || !LinkDevice(linkPath, device, &why)) {
    std::fprintf(stderr, "vexor-modemsim: %s\n", why.c_str());
    return 1;
  }
  // After a vanish: a new pseudo-terminal behind the same link, as a USB
  // modem plugged in again may come back under a new name.
  // Unplugged: the device goes away under the program that holds it.
  auto dropDevice = [&]() {
    close(master);
    close(slave);
    master = -1;
    slave = -1;
    if (!linkPath.empty()) unlink(linkPath.c_str());
    Note(sim, "vanish", device);
  };
  sim.comeBack = [&](std::string* out) {
    if (master >= 0) dropDevice();  // vanished in the same batch of commands
    std::string reason;
    if (!OpenDevice(&master, &slave, &device, &reason) || !LinkDevice(linkPath, device, &reason)) {
      if (master >= 0) close(master);
      if (slave >= 0) close(slave);
      master = slave = -1;
      *out = reason;
      return false;
    }
    *out = device;
    return true;
  };
  int listener = -1;
  if (!controlPath.empty()) {
    listener = Listen(controlPath);
    if (listener < 0) {
      std::fprintf(stderr, "vexor-modemsim: cannot listen on %s: %s\n", controlPath.c_str(),
                   std::strerror(errno));
      if (!linkPath.empty()) unlink(linkPath.c_str());
      return 1;
    }
  }

  if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  struct sigaction action{};
  action.sa_handler = OnSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Note(sim, "device", device);
  std::printf("%s\n", device.c_str());
  std::fflush(stdout);

  bool useStdin = true;
  std::string stdinInput;
  std::vector<Client> clients;
  bool quit = false;
  while (!quit && !gStop) {
    std::vector<struct pollfd> fds;
    fds.push_back({gSignalPipe[0], POLLIN, 0});
    fds.push_back({master, POLLIN, 0});
    fds.push_back({useStdin ? 0 : -1, POLLIN, 0});
    fds.push_back({listener, POLLIN, 0});
    for (const Client& c : clients) fds.push_back({c.fd, POLLIN, 0});

    long long due = NextDue(sim);
    int timeout = -1;
    if (due >= 0) {
      long long left = due - NowMs();
      timeout = left < 0 ? 0 : (left > 60000 ? 60000 : static_cast<int>(left));
    }
    int n = poll(fds.data(), fds.size(), timeout);
    if (n < 0 && errno != EINTR) break;

    if (n > 0 && master >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[4096];
      ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) HostBytes(sim, buffer, static_cast<size_t>(got));
      // EIO is impossible while our own hold on the device end is open.
    }
    if (n > 0 && useStdin && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[1024];
      ssize_t got = read(0, buffer, sizeof buffer);
      if (got > 0) {
        stdinInput.append(buffer, static_cast<size_t>(got));
        RunLines(sim, stdinInput, 1, &quit);
      } else if (got == 0 || errno != EINTR) {
        useStdin = false;
        if (listener < 0) quit = true;  // nothing else can ever control us
      }
    }
    // Only the clients that were polled have an entry in fds.
    size_t polled = clients.size();
    if (n > 0 && listener >= 0 && (fds[3].revents & POLLIN)) {
      int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0 && clients.size() >= kMaxClients) {
        Answer(fd, "error too many connections");
        close(fd);
      } else if (fd >= 0) {
        clients.push_back({fd, ""});
      }
    }
    for (size_t i = 0; n > 0 && i < polled && !quit; i++) {
      short events = fds[4 + i].revents;
      if (!(events & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[1024];
      ssize_t got = read(clients[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        clients[i].input.append(buffer, static_cast<size_t>(got));
        RunLines(sim, clients[i].input, clients[i].fd, &quit);
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(clients[i].fd);
        clients[i].fd = -1;
      }
    }
    clients.erase(std::remove_if(clients.begin(), clients.end(),
                                 [](const Client& c) { return c.fd < 0; }),
                  clients.end());

    if (sim.vanished && master >= 0) dropDevice();
    std::string wire;
    TakeDue(sim, &wire);
    if (!wire.empty()) WireOut(sim, master, wire);
  }

  for (const Client& c : clients) close(c.fd);
  if (listener >= 0) {
    close(listener);
    unlink(controlPath.c_str());
  }
  if (master >= 0) {
    close(master);
    close(slave);
    if (!linkPath.empty()) unlink(linkPath.c_str());
  }
  Note(sim, "exit", "");
  if (sim.transcriptFd >= 0) close(sim.transcriptFd);
  return 0;
}
