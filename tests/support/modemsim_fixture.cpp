/*
 * Runs the modem simulator as a child process and gives tests two ways to it: commands over a Unix
 * socket, one reply line each, and a transcript file that is read afresh for every query. PtyPair
 * is a bare pseudo-terminal for tests that play the modem themselves. The rest maps COM ports
 * through the environment, reads the program's log, and counts descriptors and threads so that
 * tests can compare before and after.
 */
#include "support/modemsim_fixture.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

long long MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// One line from fd, waiting at most timeoutMs in all.
bool ReadLine(int fd, std::string* line, int timeoutMs) {
  line->clear();
  // The deadline covers the whole line: each poll gets only the time left, so bytes that trickle
  // in cannot stretch the wait.
  long long deadline = MonotonicMs() + timeoutMs;
  for (;;) {
    long long left = deadline - MonotonicMs();
    if (left <= 0) return false;
    struct pollfd p{fd, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    char c;
    // One byte at a time, so nothing after the newline is taken from the descriptor; the next
    // reply stays there for the next call.
    ssize_t got = read(fd, &c, 1);
    if (got <= 0) return false;
    if (c == '\n') return true;
    *line += c;
  }
}

int CountEntries(const char* folder) {
  DIR* dir = opendir(folder);
  if (!dir) return -1;
  int count = 0;
  while (struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') count++;
  }
  closedir(dir);
  return count;
}

}  // namespace

// Success shows as a non-empty device_: each failure on the way leaves it empty or clears it. pid_
// is set as soon as the child exists, so the destructor reaps it even when a later step failed.
ModemSim::ModemSim(const std::string& folder, const std::string& linkPath,
                   const std::vector<std::string>& extraArguments)
    : folder_(folder), linkPath_(linkPath) {
  socketPath_ = folder + "/modemsim.sock";
  transcriptPath_ = folder + "/modemsim.transcript";
  std::string program = std::string(VEXOR_BINARY_DIR) + "/vexor-modemsim";

  std::vector<std::string> args = {program, "--control", socketPath_, "--transcript",
                                   transcriptPath_};
  if (!linkPath.empty()) {
    args.push_back("--link");
    args.push_back(linkPath);
  }
  for (const std::string& a : extraArguments) args.push_back(a);
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not grow or change from here until the
  // spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copy on descriptor 1 loses the close-on-exec flag, so the child keeps it as standard
  // output while both original pipe ends close at its exec.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, a child that dies before printing its device ends the read
  // at once instead of after ten seconds.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return;
  }
  pid_ = pid;
  std::string line;
  if (ReadLine(out[0], &line, 10000)) device_ = line;
  close(out[0]);  // the simulator ignores SIGPIPE; nothing more is read there
  if (device_.empty()) return;

  control_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath_.c_str());
  if (control_ < 0 ||
      connect(control_, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
    if (control_ >= 0) close(control_);
    control_ = -1;
    device_.clear();
  }
}

ModemSim::~ModemSim() {
  // Asks the simulator to quit, then polls for its exit for five seconds before killing it. With
  // no control connection there is no way to ask, so the wait runs out unless the child ends by
  // itself.
  if (control_ >= 0) {
    Command("quit");
    close(control_);
  }
  if (pid_ <= 0) return;
  long long deadline = MonotonicMs() + 5000;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_ || (done < 0 && errno != EINTR)) return;
    if (MonotonicMs() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Sends one line and waits up to five seconds for one reply line. An empty string stands for no
// connection, a failed send or no reply in time.
std::string ModemSim::Command(const std::string& line) {
  if (control_ < 0) return "";
  std::string text = line + "\n";
  if (send(control_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
    return "";
  }
  std::string reply;
  if (!ReadLine(control_, &reply, 5000)) return "";
  return reply;
}

std::vector<SimRecord> ParseTranscript(const std::string& bytes) {
  std::vector<SimRecord> records;
  std::istringstream in(bytes);
  std::string line;
  // seq is the line's place in the file and counts skipped lines too, so it orders records that
  // share a millisecond. For example, "120 control status barrier 1" gives ms 120, kind "control"
  // and text "status barrier 1"; only the first two blanks split.
  for (long long seq = 0; std::getline(in, line); seq++) {
    SimRecord r;
    size_t first = line.find(' ');
    if (first == std::string::npos) continue;
    r.ms = std::atoll(line.substr(0, first).c_str());
    r.seq = seq;
    size_t second = line.find(' ', first + 1);
    r.kind = line.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                : second - first - 1);
    if (second != std::string::npos) r.text = line.substr(second + 1);
    records.push_back(r);
  }
  return records;
}

std::vector<SimRecord> ModemSim::Transcript() const {
  std::ifstream in(transcriptPath_, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return ParseTranscript(bytes.str());
}

std::vector<SimRecord> ModemSim::Find(const std::string& kind, const std::string& text) const {
  std::vector<SimRecord> found;
  for (const SimRecord& r : Transcript()) {
    // An empty text matches every record of the kind, so it cannot be used to find records whose
    // text is empty.
    if (r.kind == kind && (text.empty() || r.text == text)) found.push_back(r);
  }
  return found;
}

int ModemSim::Count(const std::string& kind, const std::string& text) const {
  return static_cast<int>(Find(kind, text).size());
}

SimRecord ModemSim::Last(const std::string& kind, const std::string& text) const {
  std::vector<SimRecord> found = Find(kind, text);
  return found.empty() ? SimRecord{} : found.back();
}

bool ModemSim::WaitFor(const std::string& kind, const std::string& text, int timeoutMs,
                       int count) const {
  long long deadline = MonotonicMs() + timeoutMs;
  for (;;) {
    // Records from before the call count as well: to wait for a second one, pass count 2. The
    // check comes before the deadline test, so even a zero timeout looks once.
    if (Count(kind, text) >= count) return true;
    if (MonotonicMs() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool ModemSim::Barrier() {
  // The status request changes nothing; its number tells this barrier's
  // record from any earlier one.
  const std::string command = "status barrier " + std::to_string(++barriers_);
  if (Command(command).rfind("ok", 0) != 0) return false;
  return Count("control", command) == 1;
}

void MapComPorts(const std::map<int, std::string>& devices) {
  // Ports 1 to 10 without a device are set to an empty string rather than left alone, so a mapping
  // from an earlier call does not linger. Higher ports are only set, never cleared.
  for (int n = 1; n <= 10; n++) {
    std::string name = "VEXOR_COM" + std::to_string(n);
    auto it = devices.find(n);
    setenv(name.c_str(), it == devices.end() ? "" : it->second.c_str(), 1);
  }
  for (const auto& [n, path] : devices) {
    if (n > 10) setenv(("VEXOR_COM" + std::to_string(n)).c_str(), path.c_str(), 1);
  }
}

PtyPair::PtyPair() {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return;
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    close(master);
    return;
  }
  device_ = ptsname(master);
  // Holding the device side open keeps the terminal alive while the program under test closes and
  // reopens it; otherwise reads on the master would fail after the last close.
  hold_ = open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios t;
  if (hold_ < 0 || tcgetattr(hold_, &t) != 0) {
    close(master);
    if (hold_ >= 0) close(hold_);
    hold_ = -1;
    return;
  }
  // Raw mode turns off echo and line-end translation, so bytes pass unchanged both ways and sent
  // text does not come back.
  cfmakeraw(&t);
  tcsetattr(hold_, TCSANOW, &t);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  // Set only once everything worked; until then master_ keeps its unopened value and Send and
  // Receive do nothing.
  master_ = master;
}

PtyPair::~PtyPair() { Vanish(); }

void PtyPair::Send(const std::string& bytes) {
  size_t done = 0;
  while (master_ >= 0 && done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The master does not block, so a full buffer shows as EAGAIN; wait up to 100 ms for room
      // and try the rest again.
      struct pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return;
    }
  }
}

std::string PtyPair::Receive(int timeoutMs, int quietMs) {
  std::string out;
  int wait = timeoutMs;
  while (master_ >= 0) {
    struct pollfd p{master_, POLLIN, 0};
    int n = poll(&p, 1, wait);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    char buffer[4096];
    ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) break;
    out.append(buffer, static_cast<size_t>(got));
    // timeoutMs limits the wait for the first bytes, quietMs each gap after them. With 1000 and
    // 50, a reply starting at 300 ms is returned about 50 ms after its last byte.
    wait = quietMs;
  }
  return out;
}

// Closing both sides makes the device hang up for a program that has it open. Resetting to -1 lets
// the destructor call this again without closing a reused descriptor.
void PtyPair::Vanish() {
  if (master_ >= 0) close(master_);
  if (hold_ >= 0) close(hold_);
  master_ = -1;
  hold_ = -1;
}

std::vector<std::string> ProgramLogLines(const std::string& folder) {
  std::vector<std::string> lines;
  std::ifstream in(folder + "/vexor_log.txt", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line.size() >= 20 ? line.substr(20) : line);
  }
  return lines;
}

int CountOpenFds() { return CountEntries("/proc/self/fd") - 1; }  // less opendir's own

int CountThreads() {
  // The thread sanitizer starts a helper thread of its own once the process
  // first makes a thread: make one before the first count.
  static const bool warmed = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)warmed;
  return CountEntries("/proc/self/task");
}
