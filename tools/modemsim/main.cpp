// vexor-modemsim: options, the pseudo-terminal, the control channels and the
// poll loop. See sim.h for the modem itself and --help for the commands.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/program_info.h"
#include "platform/close_signal.h"
#include "platform/error.h"
#include "platform/feed_socket.h"
#include "platform/file.h"
#include "platform/pseudo_terminal.h"
#include "platform/readiness.h"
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

// One control connection. input keeps the bytes of a line that has not ended yet, and fd is -1
// from the close until the poll loop removes the entry.
struct Client {
  int fd;
  std::string input;
};

// Bounds both an unfinished command in RunLines and the answer that Tell reads.
constexpr size_t kMaxControlLine = 4096;
constexpr size_t kMaxClients = 16;
// Answers come at once: these bound only a peer that stopped reading, or a
// simulator that stopped answering.
constexpr int kAnswerTimeoutMs = 1000;
constexpr int kTellTimeoutMs = 10000;
// Standard output takes the answers to the commands of standard input.
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// Sends the arguments from first on as one line, joined by single spaces, and prints the answer.
// Returns 0 for an answer that begins with "ok", 1 for another or none, and 2 when the simulator
// was not reached or the command not sent.
int Tell(const char* socketPath, int argc, char** argv, int first) {
  std::string line;
  for (int i = first; i < argc; i++) {
    if (!line.empty()) line += ' ';
    line += argv[i];
  }
  line += '\n';
  int fd = FeedConnectPath(socketPath);
  if (fd < 0) {
    unsigned error = PlatLastError();
    if (error == ENAMETOOLONG) {
      std::fprintf(stderr, "vexor-modemsim: bad socket %s\n", socketPath);
    } else {
      std::fprintf(stderr, "vexor-modemsim: cannot reach %s: %s\n", socketPath,
                   std::strerror(static_cast<int>(error)));
    }
    return 2;
  }
  if (!FeedSendAll(fd, line.data(), line.size(), kTellTimeoutMs)) {
    std::fprintf(stderr, "vexor-modemsim: send failed: %s\n",
                 std::strerror(static_cast<int>(PlatLastError())));
    FeedClose(fd);
    return 2;
  }
  std::string reply;
  // A stream may deliver the answer in pieces, so reading goes on until a newline, the size limit,
  // or a receive that brings nothing.
  while (reply.size() < kMaxControlLine && reply.find('\n') == std::string::npos) {
    char buffer[256];
    long long n = FeedReceive(fd, buffer, sizeof buffer, kTellTimeoutMs);
    if (n <= 0) break;
    reply.append(buffer, static_cast<size_t>(n));
  }
  FeedClose(fd);
  // Without a newline find gives npos, and the minimum then cuts at the limit, which the last
  // piece may have passed by up to 255 bytes.
  reply = reply.substr(0, std::min(reply.find('\n'), kMaxControlLine));
  std::printf("%s\n", reply.c_str());
  return reply.compare(0, 2, "ok") == 0 ? 0 : 1;
}

// Writes what the device takes; what it does not take is lost, as on a line
// that nobody reads.
void WireOut(Sim& sim, PlatPseudoTerminal* device, const std::string& bytes) {
  // The device may take part of the bytes at a time, so the rest is offered again until a write
  // takes nothing. With no device the whole length is noted as lost.
  size_t done = 0;
  while (device && done < bytes.size()) {
    long long n = PlatPseudoTerminalWrite(device, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done < bytes.size()) Note(sim, "lost", std::to_string(bytes.size() - done) + " bytes");
}

// Commands from standard input are answered through stdio, flushed at once because a piped stdout
// is buffered; other descriptors are sockets and get a bounded send.
void Answer(int fd, const std::string& reply) {
  std::string line = reply + "\n";
  if (fd == kStandardOutput) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return;
  }
  FeedSendAll(fd, line.data(), line.size(), kAnswerTimeoutMs);
}

// Runs every complete line in input; false when a line was too long.
bool RunLines(Sim& sim, std::string& input, int replyFd, bool* quit) {
  size_t end;
  // The line is removed from input before it runs, and a last piece without a newline stays for
  // the next read: "a\nb" runs a and keeps b. After a quit the remaining lines are not run.
  while ((end = input.find('\n')) != std::string::npos) {
    std::string line = input.substr(0, end);
    input.erase(0, end + 1);
    std::string reply;
    ControlCommand(sim, line, &reply, quit);
    Answer(replyFd, reply);
    if (*quit) return true;
  }
  // Complete lines are gone by now, so the limit applies only to the unfinished rest.
  if (input.size() > kMaxControlLine) {
    input.clear();
    Answer(replyFd, "error line too long");
    return false;
  }
  return true;
}

// The device, and linkPath (when given) pointed at it; nullptr with the
// reason in *why.
PlatPseudoTerminal* OpenDevice(const std::string& linkPath, std::string* why) {
  PlatPseudoTerminal* device = PlatPseudoTerminalOpen();
  if (!device) {
    *why = std::string("no pseudo-terminal: ") + std::strerror(static_cast<int>(PlatLastError()));
    return nullptr;
  }
  if (!linkPath.empty() && !PlatLinkReplace(linkPath.c_str(), PlatPseudoTerminalPath(device))) {
    // The error is read before the message is built and the terminal closed, as either could
    // change it.
    unsigned error = PlatLastError();
    *why = error == EEXIST ? linkPath + " exists and is not a link"
                           : "cannot link " + linkPath + ": " + std::strerror(static_cast<int>(error));
    PlatPseudoTerminalClose(device);
    return nullptr;
  }
  return device;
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
      // Everything after the socket belongs to the command, so options that follow --tell are sent
      // and not parsed here.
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
    sim.transcript = PlatFileOpen(transcriptPath.c_str(), PLAT_OPEN_WRITE);
    if (!sim.transcript) {
      std::fprintf(stderr, "vexor-modemsim: cannot write %s: %s\n", transcriptPath.c_str(),
                   std::strerror(static_cast<int>(PlatLastError())));
      return 1;
    }
  }

  std::string why;
  PlatPseudoTerminal* terminal = OpenDevice(linkPath, &why);
  if (!terminal) {
    std::fprintf(stderr, "vexor-modemsim: %s\n", why.c_str());
    return 1;
  }
  std::string device = PlatPseudoTerminalPath(terminal);
  // After a vanish: a new pseudo-terminal behind the same link, as a USB
  // modem plugged in again may come back under a new name.
  // Unplugged: the device goes away under the program that holds it.
  auto dropDevice = [&]() {
    // Clearing terminal tells the rest of the loop that there is no device: its poll slot becomes
    // -1 and WireOut counts bytes as lost. The string device still holds the old path for the
    // note.
    PlatPseudoTerminalClose(terminal);
    terminal = nullptr;
    if (!linkPath.empty()) PlatFileDelete(linkPath.c_str());
    Note(sim, "vanish", device);
  };
  sim.comeBack = [&](std::string* out) {
    if (terminal) dropDevice();  // vanished in the same batch of commands
    // out gets the reason on failure and the new path on success. After a failure terminal stays
    // null and the simulator runs on without a device.
    terminal = OpenDevice(linkPath, out);
    if (!terminal) return false;
    device = PlatPseudoTerminalPath(terminal);
    *out = device;
    return true;
  };
  int listener = -1;
  if (!controlPath.empty()) {
    listener = FeedListenPath(controlPath.c_str());
    if (listener < 0) {
      std::fprintf(stderr, "vexor-modemsim: cannot listen on %s: %s\n", controlPath.c_str(),
                   std::strerror(static_cast<int>(PlatLastError())));
      // This return skips the cleanup at the end of main, so the link made by OpenDevice is
      // removed here.
      if (!linkPath.empty()) PlatFileDelete(linkPath.c_str());
      return 1;
    }
  }

  int signalFd = PlatCloseSignalsInstall();
  if (signalFd < 0) return 1;
  // Writing to a peer that has gone then fails with an error instead of ending the process by
  // SIGPIPE.
  PlatIgnoreBrokenPipes();

  Note(sim, "device", device);
  // The path is printed only once the control socket listens, so a script that waits for this line
  // can connect right away. The flush matters when standard output is a pipe.
  std::printf("%s\n", device.c_str());
  std::fflush(stdout);

  bool useStdin = true;
  std::string stdinInput;
  std::vector<Client> clients;
  bool quit = false;
  bool stop = false;
  std::vector<PlatReadiness> fds;
  while (!quit && !stop) {
    fds.clear();
    // The order is fixed: signals 0, terminal 1, standard input 2, listener 3, clients from 4 on.
    // A source that is off still takes its slot with -1, so the indexes used below hold.
    fds.push_back({signalFd, 0});
    fds.push_back({terminal ? PlatPseudoTerminalFd(terminal) : -1, 0});
    fds.push_back({useStdin ? kStandardInput : -1, 0});
    fds.push_back({listener, 0});
    for (const Client& c : clients) fds.push_back({c.fd, 0});

    long long due = NextDue(sim);
    int timeout = -1;
    if (due >= 0) {
      long long left = due - NowMs();
      // Something due in 250 ms waits 250, something overdue waits 0, and with nothing due the
      // wait has no limit. The cap of a minute keeps the value within int; waking early only
      // computes it again.
      timeout = left < 0 ? 0 : (left > 60000 ? 60000 : static_cast<int>(left));
    }
    int n = PlatWaitReadable(fds.data(), fds.size(), timeout);
    // An interrupted wait leaves n negative, so the reads below are skipped, but due bytes are
    // still sent.
    if (n < 0 && PlatLastError() != EINTR) break;

    if (n > 0 && fds[0].ready && PlatCloseSignalsTake()) stop = true;
    if (n > 0 && terminal && fds[1].ready) {
      char buffer[4096];
      long long got = PlatReadReady(PlatPseudoTerminalFd(terminal), buffer, sizeof buffer);
      if (got > 0) HostBytes(sim, buffer, static_cast<size_t>(got));
      // EIO is impossible while our own hold on the device end is open.
    }
    if (n > 0 && useStdin && fds[2].ready) {
      char buffer[1024];
      long long got = PlatReadReady(kStandardInput, buffer, sizeof buffer);
      if (got > 0) {
        stdinInput.append(buffer, static_cast<size_t>(got));
        RunLines(sim, stdinInput, kStandardOutput, &quit);
      } else {
        // A descriptor at end of input stays readable, so polling it further would make the loop
        // spin.
        useStdin = false;
        if (listener < 0) quit = true;  // nothing else can ever control us
      }
    }
    // Only the clients that were polled have an entry in fds.
    size_t polled = clients.size();
    if (n > 0 && listener >= 0 && fds[3].ready) {
      int more = 0;
      int fd = FeedAccept(listener, &more);
      if (fd >= 0 && clients.size() >= kMaxClients) {
        Answer(fd, "error too many connections");
        FeedClose(fd);
      } else if (fd >= 0) {
        clients.push_back({fd, ""});
      }
    }
    for (size_t i = 0; n > 0 && i < polled && !quit; i++) {
      if (!fds[4 + i].ready) continue;
      char buffer[1024];
      long long got = FeedReceiveNow(clients[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        clients[i].input.append(buffer, static_cast<size_t>(got));
        RunLines(sim, clients[i].input, clients[i].fd, &quit);
      } else if (got == 0 || (PlatLastError() != EAGAIN && PlatLastError() != EWOULDBLOCK)) {
        // Reached when the peer has closed or the read failed for good; a read that merely would
        // block keeps the client.
        FeedClose(clients[i].fd);
        clients[i].fd = -1;
      }
    }
    // Closed clients are removed only after the loop, because erasing inside it would shift
    // clients[i] away from fds[4 + i].
    clients.erase(std::remove_if(clients.begin(), clients.end(),
                                 [](const Client& c) { return c.fd < 0; }),
                  clients.end());

    // The device goes only after all commands of this pass have run and been answered. Bytes that
    // fall due in the same pass then find no device and are noted as lost.
    if (sim.vanished && terminal) dropDevice();
    std::string wire;
    TakeDue(sim, &wire);
    if (!wire.empty()) WireOut(sim, terminal, wire);
  }

  for (const Client& c : clients) FeedClose(c.fd);
  FeedStopListeningPath(listener, controlPath.c_str());
  // After a vanish without a return terminal is null, and dropDevice has already removed the link.
  if (terminal) {
    PlatPseudoTerminalClose(terminal);
    if (!linkPath.empty()) PlatFileDelete(linkPath.c_str());
  }
  PlatCloseSignalsRemove();
  Note(sim, "exit", "");
  // Closed last, since the exit note above still goes to the transcript.
  if (sim.transcript) PlatFileClose(sim.transcript);
  return 0;
}
