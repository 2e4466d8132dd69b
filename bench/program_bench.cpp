// bench_program: the whole program measured as a person runs it, against the
// modem simulator. Each sub-command prints a small report on standard output;
// progress and failures go to standard error. Nothing here passes or fails on
// a figure: the exit status is 0 when the measurement could be taken.
//
//   bench_program latency [--calls N] [--programs P] [--seed S] [--noise SECONDS]
//                         [--ncid-clients C] [--baseline PROGRAM [--baseline-name NAME]]
//   bench_program idle [--seconds S] [--baseline PROGRAM [--baseline-name NAME]]
//   bench_program startup [--starts N] [--lines N]
//
// Each program runs with a data folder, runtime folder, simulator and port
// mapping of its own (VexorRun, ModemSim), so several run side by side.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "support/modemsim_fixture.h"
#include "support/ncid_client.h"
#include "support/program_fixture.h"
#include "support/temp_dir.h"

namespace {

// The caller of every blocked call, and the list line that blocks it.
const char* const kBlockedNumber = "6135550199";
const char* const kBlockedName = "SPAM CALLER";
const char* const kBlockLine = "6135550199  03/21/24  SPAM CALLER\r\n";

// With VEXOR_BENCH_TRACE_MARKS set (and root's kernel tracing), each block
// written and each command received leaves a mark in the kernel's trace, so a
// scheduler trace taken meanwhile shows what a slow call waited for.
void TraceMark(const std::string& what) {
  static int fd = std::getenv("VEXOR_BENCH_TRACE_MARKS")
                      ? open("/sys/kernel/tracing/trace_marker", O_WRONLY | O_CLOEXEC)
                      : -1;
  if (fd >= 0 && write(fd, what.data(), what.size()) < 0) {
    // A lost mark only leaves the trace poorer.
  }
}

double NowUs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

void SleepMs(long long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Nearest-rank percentile of sorted values (q in 0..1).
double Percentile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(sorted.size())));
  if (rank < 1) rank = 1;
  return sorted[std::min(rank, sorted.size()) - 1];
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return 0;
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string MachineLine() {
  std::string model = "unknown";
  std::ifstream cpu("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpu, line)) {
    if (line.rfind("model name", 0) == 0) {
      size_t colon = line.find(':');
      if (colon != std::string::npos) model = line.substr(colon + 2);
      break;
    }
  }
  char date[32];
  time_t now = time(nullptr);
  struct tm parts;
  localtime_r(&now, &parts);
  strftime(date, sizeof date, "%Y-%m-%d %H:%M", &parts);
  // Other work on the machine moves the figures; the load says how much there was.
  std::string load = ReadFileBytes("/proc/loadavg");
  load = load.substr(0, load.find(' '));
  return "machine: nproc " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + ", " + model +
         ", " + date + ", load average " + load;
}

// Reads an integer option "--name value" from argv; fallback when absent.
long long Option(int argc, char** argv, const char* name, long long fallback) {
  for (int i = 2; i + 1 < argc; i++) {
    if (std::strcmp(argv[i], name) == 0) return std::atoll(argv[i + 1]);
  }
  return fallback;
}

// Starts vexor online against sim on COM1 and waits until the simulator has
// the identification request and the program has had time to show its reply.
// 0 (with the reason on standard error) when it did not get online.
pid_t StartOnline(VexorRun& run, ModemSim& sim, const std::string& program = "") {
  run.MapPorts({{1, sim.Device()}});
  run.Settings(1);
  pid_t pid = program.empty() ? run.Start() : run.StartProgram(program);
  if (pid <= 0 || !run.WaitForLog("Running Online", 30000)) {
    std::fprintf(stderr, "program did not get online\n%s%s\n", run.Log().c_str(),
                 run.Errors().c_str());
    return 0;
  }
  sim.WaitFor("host", "ATI0", 10000);
  SleepMs(1500);
  return pid;
}

// ---------------------------------------------------------------- latency

// A caller-ID modem played by the benchmark itself on a pseudo-terminal, so
// that both ends of each figure are taken in this process, in microseconds:
// the moment the caller-ID block is written and the moment the command line
// from the program arrives. Every command line is answered "OK" (no echo).
// Sends come from one worker thread; the answering thread writes only its
// replies.
class BenchModem {
 public:
  BenchModem() {
    if (pty_.Ok()) thread_ = std::thread([this] { Answer(); });
  }
  ~BenchModem() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool Ok() const { return pty_.Ok(); }
  const std::string& Device() const { return pty_.Device(); }

  // Writes all of bytes; the time just before the write (us).
  double Send(const std::string& bytes) {
    std::lock_guard<std::mutex> hold(writeMutex_);
    if (bytes.find("NMBR") != std::string::npos) TraceMark("block sent " + pty_.Device());
    double at = NowUs();
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(pty_.Master(), bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        struct pollfd p{pty_.Master(), POLLOUT, 0};
        poll(&p, 1, 100);
      } else {
        break;
      }
    }
    return at;
  }
  // Writes what the device takes now, without waiting: the bytes taken.
  size_t Offer(const std::string& bytes) {
    std::lock_guard<std::mutex> hold(writeMutex_);
    ssize_t n = write(pty_.Master(), bytes.data(), bytes.size());
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  int Count(const std::string& text) {
    std::lock_guard<std::mutex> hold(mutex_);
    int n = 0;
    for (const auto& c : commands_) n += c.second == text;
    return n;
  }
  // The time (us) of the count'th command line equal to text; -1 after timeoutMs.
  double WaitCommand(const std::string& text, int count, int timeoutMs) {
    std::unique_lock<std::mutex> hold(mutex_);
    double found = -1;
    changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
      int seen = 0;
      for (const auto& c : commands_) {
        if (c.second == text && ++seen == count) {
          found = c.first;
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  void Answer() {
    std::string line;
    while (!stop_) {
      struct pollfd p{pty_.Master(), POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char bytes[512];
      ssize_t got = read(pty_.Master(), bytes, sizeof bytes);
      double at = NowUs();
      if (got <= 0) continue;
      for (ssize_t i = 0; i < got; i++) {
        char c = bytes[i];
        if (c != '\r' && c != '\n') {
          line += c;
          continue;
        }
        if (line.empty()) continue;
        TraceMark("command " + line + " " + pty_.Device());
        {
          std::lock_guard<std::mutex> hold(mutex_);
          commands_.emplace_back(at, line);
        }
        changed_.notify_all();
        line.clear();
        Send("\r\nOK\r\n");
      }
    }
  }

  PtyPair pty_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex writeMutex_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<double, std::string>> commands_;  // guarded by mutex_
};

// How long the program's UI thread leaves its event loop: a connection to
// its feed socket gets a NUL byte every few milliseconds (a NUL begins a line
// that is dropped, so nothing is ever queued), and the time until the UI
// thread has read it is the time its event loop took to come round. A
// Unix socket's SIOCOUTQ counts the bytes the reader has not taken yet.
class StallProbe {
 public:
  explicit StallProbe(const std::string& socketPath) : path_(socketPath) {
    thread_ = std::thread([this] { Run(); });
  }
  ~StallProbe() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool Connected() const { return connected_; }
  std::vector<double> Samples() const { return samples_; }  // after Stop; ms

 private:
  static constexpr int kEveryUs = 5000;
  void Run() {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    if (fd < 0 || connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
      if (fd >= 0) close(fd);
      return;
    }
    connected_ = true;
    const char nul = '\0';
    while (!stop_) {
      double sent = NowUs();
      if (send(fd, &nul, 1, MSG_NOSIGNAL) != 1) break;
      int unread = 1;
      while (!stop_ && ioctl(fd, SIOCOUTQ, &unread) == 0 && unread > 0) {
        struct timespec pause{0, 100000};
        nanosleep(&pause, nullptr);
      }
      double took = NowUs() - sent;
      if (unread == 0) samples_.push_back(took / 1000.0);
      double next = sent + kEveryUs;
      double left = next - NowUs();
      if (left > 0) std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(left)));
    }
    close(fd);
  }

  std::string path_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};
  std::vector<double> samples_;  // the probe thread's until Stop
};

enum BlockKind { BLOCK_WITH_NAME, BLOCK_NUMBER_ONLY };

std::string CallerIdBlock(BlockKind kind) {
  char date[8];
  char hhmm[8];
  time_t now = time(nullptr);
  struct tm parts;
  localtime_r(&now, &parts);
  strftime(date, sizeof date, "%m%d", &parts);
  strftime(hhmm, sizeof hhmm, "%H%M", &parts);
  // As the simulator and modems send it: a blank line around the block.
  std::string block = std::string("\r\nDATE = ") + date + "\r\nTIME = " + hhmm + "\r\nNMBR = " +
                      kBlockedNumber + "\r\n";
  if (kind == BLOCK_WITH_NAME) block += std::string("NAME = ") + kBlockedName + "\r\n";
  return block + "\r\n";
}

struct CallTimes {
  BlockKind kind = BLOCK_WITH_NAME;
  bool answered = false;
  double cidToAnswerMs = 0;   // caller-ID block written to ATH1 received
  double ringToAnswerMs = 0;  // first RING written to ATH1 received
  double holdMs = -1;         // ATH1 received to ATH0 received (-1: none)
};

constexpr int kRingIntervalMs = 6000;
constexpr int kCallerIdDelayMs = 500;

// One call: RING, the block 500 ms later, RING every 6 s until ATH1 (four
// at most); then the wait for the hang-up.
CallTimes OneCall(BenchModem& modem, BlockKind kind, int answerTimeoutMs) {
  CallTimes t;
  t.kind = kind;
  int answers = modem.Count("ATH1");
  int hangups = modem.Count("ATH0");
  double ring = modem.Send("\r\nRING\r\n");
  std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                std::chrono::milliseconds(kCallerIdDelayMs));
  double block = modem.Send(CallerIdBlock(kind));
  double answered = -1;
  for (int rings = 1; answered < 0; rings++) {
    int wait = rings < 4 ? kRingIntervalMs - (rings == 1 ? kCallerIdDelayMs : 0) : answerTimeoutMs;
    answered = modem.WaitCommand("ATH1", answers + 1, wait);
    if (answered >= 0 || rings >= 4) break;
    modem.Send("\r\nRING\r\n");
  }
  if (answered < 0) return t;
  t.answered = true;
  t.cidToAnswerMs = (answered - block) / 1000.0;
  t.ringToAnswerMs = (answered - ring) / 1000.0;
  double hungUp = modem.WaitCommand("ATH0", hangups + 1, 20000);
  if (hungUp >= 0) t.holdMs = (hungUp - answered) / 1000.0;
  return t;
}

struct LatencyWorker {
  int index = 0;
  bool baseline = false;
  std::string program;  // empty: this build's vexor
  int calls = 0;        // of each kind
  unsigned seed = 1;
  int noiseSeconds = 0;
  int ncidClients = 0;  // NCID clients connected to this build's program
  long long ncidLinesSeen = 0;  // HUP: lines the clients got, all of them together
  long long ncidLinesDue = 0;   // clients times calls answered
  std::vector<CallTimes> results;
  std::vector<double> stalls;  // probe samples, ms
  bool probed = false;
  double noiseAcceptedKbS = 0;
  CallTimes afterNoise;
  std::string failure;
  int exitCode = -2;
};

constexpr size_t kNoiseChunk = 1000;  // every 10 ms: 100 KB/s

void RunLatencyWorker(LatencyWorker* w, std::mutex* printLock) {
  TempDir dir;
  BenchModem modem;
  if (!modem.Ok()) {
    w->failure = "no pseudo-terminal";
    return;
  }
  VexorRun run(dir.path());
  if (!w->program.empty()) run.UseProgram(w->program);
  run.WriteData("block_numbers.txt", kBlockLine);
  run.MapPorts({{1, modem.Device()}});
  uint16_t ncidPort = w->ncidClients > 0 ? FreeTcpPort() : 0;
  if (ncidPort != 0) {
    run.WriteData("vexor.ini", "[common]\r\ncom=1\r\n[network]\r\nncid=1\r\nlisten=127.0.0.1:" +
                                   std::to_string(ncidPort) + "\r\n");
  } else {
    run.Settings(1);
  }
  pid_t pid = run.Start();
  if (pid <= 0 || !run.WaitForLog("Running Online", 30000)) {
    w->failure = "program did not get online\n" + run.Log() + run.Errors();
    return;
  }
  modem.WaitCommand("ATI0", 1, 10000);
  // NCID clients that read everything they are sent, on a thread of their
  // own, as a house full of screens would.
  std::vector<std::unique_ptr<NcidTestClient>> clients;
  for (int i = 0; i < w->ncidClients; i++) {
    clients.push_back(std::make_unique<NcidTestClient>(ncidPort));
    clients.back()->Send("HELLO: IDENT: bench\r\nHELLO: CMD: no_log\r\n");
  }
  std::atomic<bool> clientsStop{false};
  std::thread clientReader([&] {
    while (!clientsStop) {
      for (auto& client : clients) client->Read(0);
      SleepMs(1);
    }
    for (auto& client : clients) {
      client->Read(0);
      const std::string& got = client->Received();
      for (size_t at = got.find("HUP: "); at != std::string::npos; at = got.find("HUP: ", at + 1)) {
        w->ncidLinesSeen++;
      }
    }
  });
  SleepMs(1500);

  // Calls come when they come: a random pause before each one spreads them
  // over every phase of the one-second tick. Both kinds, shuffled.
  std::mt19937 random(w->seed);
  std::uniform_int_distribution<int> pause(0, 1999);
  std::vector<BlockKind> kinds;
  for (int i = 0; i < w->calls; i++) {
    kinds.push_back(BLOCK_WITH_NAME);
    kinds.push_back(BLOCK_NUMBER_ONLY);
  }
  std::shuffle(kinds.begin(), kinds.end(), random);
  {
    StallProbe probe(run.RuntimeFolder() + "/vexor.sock");
    for (size_t call = 0; call < kinds.size(); call++) {
      SleepMs(pause(random));
      CallTimes t = OneCall(modem, kinds[call], 15000);
      w->results.push_back(t);
      std::lock_guard<std::mutex> hold(*printLock);
      std::fprintf(stderr, "%s %d: call %zu/%zu %s  %.3f ms\n",
                   w->baseline ? "baseline" : "program", w->index + 1, call + 1, kinds.size(),
                   kinds[call] == BLOCK_WITH_NAME ? "name" : "number", t.cidToAnswerMs);
      if (!t.answered || t.holdMs < 0) {
        w->failure = "call " + std::to_string(call + 1) + " not answered and hung up";
        break;
      }
    }
    probe.Stop();
    w->probed = probe.Connected();
    w->stalls = probe.Samples();
  }

  if (w->failure.empty() && w->noiseSeconds > 0) {
    // Noise at a hundred times the line's rate: random bytes of every value
    // (CR, LF and NUL included), 1000 every 10 ms, whatever the device takes;
    // the blocked call right after it.
    std::uniform_int_distribution<int> byte(0, 255);
    size_t accepted = 0;
    auto begin = std::chrono::steady_clock::now();
    auto next = begin;
    int chunks = w->noiseSeconds * 100;
    for (int i = 0; i < chunks; i++) {
      std::string noise(kNoiseChunk, '\0');
      for (char& c : noise) c = static_cast<char>(byte(random));
      accepted += modem.Offer(noise);
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    w->noiseAcceptedKbS = static_cast<double>(accepted) / 1000.0 / seconds;
    // A line end of its own, so the noise's last partial line is not the
    // RING's beginning.
    modem.Send("\r\n");
    w->afterNoise = OneCall(modem, BLOCK_WITH_NAME, 20000);
    std::lock_guard<std::mutex> hold(*printLock);
    std::fprintf(stderr, "%s %d: after the noise %s\n", w->baseline ? "baseline" : "program",
                 w->index + 1,
                 w->afterNoise.answered
                     ? (std::to_string(w->afterNoise.cidToAnswerMs) + " ms").c_str()
                     : "not answered");
  }
  clientsStop = true;
  clientReader.join();
  long long answered = w->afterNoise.answered ? 1 : 0;
  for (const CallTimes& t : w->results) answered += t.answered ? 1 : 0;
  w->ncidLinesDue = answered * static_cast<long long>(clients.size());
  w->exitCode = run.Stop(pid, 15, 30000);
}

struct LatencyFigures {
  std::vector<double> name;
  std::vector<double> number;
  std::vector<double> ring;
  std::vector<double> hold;
  std::vector<double> stalls;
  double longestStallMs = 0;
  int probed = 0;
  int made = 0;
  int answered = 0;
  int beforeSecondRing = 0;
  std::vector<double> afterNoise;  // answered ones
  int noiseCalls = 0;
  std::vector<double> noiseRates;
};

LatencyFigures Collect(const std::vector<LatencyWorker>& workers, bool baseline) {
  LatencyFigures f;
  for (const auto& w : workers) {
    if (w.baseline != baseline) continue;
    for (const auto& t : w.results) {
      f.made++;
      if (!t.answered) continue;
      f.answered++;
      (t.kind == BLOCK_WITH_NAME ? f.name : f.number).push_back(t.cidToAnswerMs);
      f.ring.push_back(t.ringToAnswerMs);
      if (t.holdMs >= 0) f.hold.push_back(t.holdMs);
      if (t.ringToAnswerMs < 4000) f.beforeSecondRing++;
    }
    if (w.probed) f.probed++;
    f.stalls.insert(f.stalls.end(), w.stalls.begin(), w.stalls.end());
    if (w.noiseAcceptedKbS > 0) {
      f.noiseCalls++;
      f.noiseRates.push_back(w.noiseAcceptedKbS);
      if (w.afterNoise.answered) f.afterNoise.push_back(w.afterNoise.cidToAnswerMs);
    }
  }
  for (auto* v : {&f.name, &f.number, &f.ring, &f.hold, &f.stalls, &f.afterNoise}) {
    std::sort(v->begin(), v->end());
  }
  if (!f.stalls.empty()) f.longestStallMs = f.stalls.back();
  return f;
}

void LatencyRow(const char* what, const std::vector<double>& mine,
                const std::vector<double>& base) {
  auto cell = [](const std::vector<double>& v) {
    char text[96];
    if (v.empty()) return std::string("-");
    std::snprintf(text, sizeof text, "p50 %9.3f  p99 %9.3f  max %9.3f", Percentile(v, 0.5),
                  Percentile(v, 0.99), v.back());
    return std::string(text);
  };
  std::printf("  %-28s n %3zu  %s ms\n", what, mine.size(), cell(mine).c_str());
  if (base.empty()) return;
  std::printf("  %-28s n %3zu  %s ms\n", "  baseline", base.size(), cell(base).c_str());
  double a = Percentile(mine, 0.99);
  double b = Percentile(base, 0.99);
  double c = Percentile(mine, 0.5);
  double d = Percentile(base, 0.5);
  std::printf("  %-28s p50 %.1f x faster, p99 %.1f x faster\n", "  ratio baseline / this",
              c > 0 ? d / c : 0, a > 0 ? b / a : 0);
}

int Latency(int argc, char** argv) {
  int calls = static_cast<int>(Option(argc, argv, "--calls", 100));
  int programs = static_cast<int>(Option(argc, argv, "--programs", 10));
  unsigned seed = static_cast<unsigned>(Option(argc, argv, "--seed", 20240321));
  int noiseSeconds = static_cast<int>(Option(argc, argv, "--noise", 3));
  int ncidClients = static_cast<int>(Option(argc, argv, "--ncid-clients", 0));
  std::string baseline;
  std::string baselineName = "baseline";
  for (int i = 2; i + 1 < argc; i++) {
    if (std::strcmp(argv[i], "--baseline") == 0) baseline = argv[i + 1];
    if (std::strcmp(argv[i], "--baseline-name") == 0) baselineName = argv[i + 1];
  }
  if (calls < 1 || programs < 1) return 2;
  programs = std::min(programs, calls);

  // This build and the baseline side by side, each program with its own
  // modem, started together so that both meet the same load.
  std::vector<LatencyWorker> workers;
  for (int b = 0; b < (baseline.empty() ? 1 : 2); b++) {
    for (int i = 0; i < programs; i++) {
      LatencyWorker w;
      w.index = i;
      w.baseline = b == 1;
      w.program = b == 1 ? baseline : "";
      w.calls = calls / programs + (i < calls % programs ? 1 : 0);
      w.seed = seed + static_cast<unsigned>(i);  // the same pauses for both builds
      w.noiseSeconds = noiseSeconds;
      w.ncidClients = b == 1 ? 0 : ncidClients;
      workers.push_back(w);
    }
  }
  std::mutex printLock;
  double started = NowUs();
  std::vector<std::thread> threads;
  for (auto& w : workers) threads.emplace_back(RunLatencyWorker, &w, &printLock);
  for (auto& t : threads) t.join();
  double wallS = (NowUs() - started) / 1e6;

  int failures = 0;
  for (const auto& w : workers) {
    const char* who = w.baseline ? "baseline" : "program";
    if (!w.failure.empty()) {
      std::fprintf(stderr, "%s %d: %s\n", who, w.index + 1, w.failure.c_str());
      failures++;
    }
    if (w.exitCode != 0) std::fprintf(stderr, "%s %d: exit code %d\n", who, w.index + 1, w.exitCode);
  }
  LatencyFigures mine = Collect(workers, false);
  LatencyFigures base = Collect(workers, true);

  std::printf("block latency\n%s\n", MachineLine().c_str());
  std::printf("setup: %d blocked calls of each kind on %d programs side by side, each with a\n"
              "  modem of its own played by the benchmark on a pseudo-terminal (RING, the\n"
              "  caller-ID block 500 ms later, RING every 6000 ms until ATH1; a random 0-1999 ms\n"
              "  pause before each call); %s%s%s; wall time %.0f s\n",
              calls, programs, baseline.empty() ? "" : "the baseline (",
              baseline.empty() ? "no baseline" : baselineName.c_str(),
              baseline.empty() ? "" : ") beside it, as many programs, the same pauses", wallS);
  if (ncidClients > 0) {
    long long seen = 0;
    long long due = 0;
    for (const auto& w : workers) {
      seen += w.ncidLinesSeen;
      due += w.ncidLinesDue;
    }
    std::printf("this build's programs each with %d NCID clients connected (ncid=1), reading;\n"
                "  HUP: lines they got %lld of %lld (clients times calls answered)\n",
                ncidClients, seen, due);
  }
  std::printf("calls made %d, answered %d", mine.made, mine.answered);
  if (!baseline.empty()) std::printf("; baseline: made %d, answered %d", base.made, base.answered);
  std::printf("\nblock written -> ATH1 received:\n");
  LatencyRow("block ending with NAME", mine.name, base.name);
  LatencyRow("number-only block", mine.number, base.number);
  std::printf("first RING written -> ATH1 received:\n");
  LatencyRow("every call", mine.ring, base.ring);
  std::printf("ATH1 received -> ATH0 received (the ten-tick hold):\n");
  auto span = [](const std::vector<double>& v) {
    if (v.empty()) return std::string("-");
    char text[96];
    std::snprintf(text, sizeof text, "min %7.0f  p50 %7.0f  max %7.0f ms", v.front(),
                  Percentile(v, 0.5), v.back());
    return std::string(text);
  };
  std::printf("  this build %s\n", span(mine.hold).c_str());
  if (!baseline.empty()) std::printf("  baseline   %s\n", span(base.hold).c_str());
  std::printf("UI thread's event loop kept from running (a probe every 5 ms through the feed\n"
              "socket, while the calls were screened):\n");
  auto stall = [](const char* who, const LatencyFigures& f, int programCount) {
    if (f.stalls.empty()) {
      std::printf("  %-10s no probe got through (%d of %d connected)\n", who, f.probed,
                  programCount);
      return;
    }
    std::printf("  %-10s longest %8.2f ms   p99.9 %7.2f ms   p99 %7.2f ms   %zu probes\n", who,
                f.longestStallMs, Percentile(f.stalls, 0.999), Percentile(f.stalls, 0.99),
                f.stalls.size());
  };
  stall("this build", mine, programs);
  if (!baseline.empty()) stall("baseline", base, programs);
  std::printf("blocked before the second RING (4000 ms after the first): %d of %d",
              mine.beforeSecondRing, mine.made);
  if (!baseline.empty()) std::printf("; baseline %d of %d", base.beforeSecondRing, base.made);
  std::printf("\n");
  if (noiseSeconds > 0) {
    auto noise = [&](const char* who, const LatencyFigures& f) {
      double rate = f.noiseRates.empty() ? 0 : Median(f.noiseRates);
      std::printf("  %-10s noise taken %.0f kB/s (median); answered %zu of %d", who, rate,
                  f.afterNoise.size(), f.noiseCalls);
      if (!f.afterNoise.empty()) {
        std::printf(", block -> ATH1 max %.3f ms", f.afterNoise.back());
      }
      std::printf("\n");
    };
    std::printf("a blocked call right after %d s of noise at 100 kB/s offered (what the device\n"
                "  took of it; not answered: no ATH1 within 38 s of the block):\n", noiseSeconds);
    noise("this build", mine);
    if (!baseline.empty()) noise("baseline", base);
  }
  return failures == 0 && mine.made > 0 ? 0 : 1;
}

// ---------------------------------------------------------------- idle

struct TaskSample {
  std::string name;
  long long cpuTicks = 0;  // utime + stime
  long long switches = 0;  // voluntary + involuntary
  long long runNs = 0;     // schedstat: time on a CPU, in ns
};

std::string ReadAll(const std::string& path) { return ReadFileBytes(path); }

// utime + stime of a /proc stat line (fields 14 and 15; the name in
// parentheses may hold blanks, so count from its closing parenthesis).
long long StatCpuTicks(const std::string& stat) {
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream in(stat.substr(close + 2));
  std::string field;
  long long utime = 0;
  long long stime = 0;
  for (int i = 3; i <= 15 && in >> field; i++) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return utime + stime;
}

long long StatusValue(const std::string& status, const char* key) {
  size_t at = status.find(std::string(key) + ":");
  if (at == std::string::npos) return -1;
  return std::atoll(status.c_str() + at + std::strlen(key) + 1);
}

std::map<int, TaskSample> SampleTasks(pid_t pid) {
  std::map<int, TaskSample> tasks;
  std::string folder = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return tasks;
  while (struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::string base = folder + "/" + entry->d_name;
    std::string status = ReadAll(base + "/status");
    if (status.empty()) continue;
    TaskSample s;
    s.name = ReadAll(base + "/comm");
    while (!s.name.empty() && s.name.back() == '\n') s.name.pop_back();
    s.cpuTicks = StatCpuTicks(ReadAll(base + "/stat"));
    s.runNs = std::atoll(ReadAll(base + "/schedstat").c_str());
    s.switches = StatusValue(status, "voluntary_ctxt_switches") +
                 StatusValue(status, "nonvoluntary_ctxt_switches");
    tasks[std::atoi(entry->d_name)] = s;
  }
  closedir(dir);
  return tasks;
}

long long ProcessCpuTicks(pid_t pid) {
  return StatCpuTicks(ReadAll("/proc/" + std::to_string(pid) + "/stat"));
}

long long MemoryKb(pid_t pid, const char* key) {
  return StatusValue(ReadAll("/proc/" + std::to_string(pid) + "/status"), key);
}

// One program idling online on a simulator of its own.
struct IdleRun {
  std::string program;  // its label: vexor, vexord or the baseline's
  std::string path;     // a build of another commit; empty for this build's
  std::unique_ptr<TempDir> dir;
  std::unique_ptr<ModemSim> sim;
  std::unique_ptr<VexorRun> run;
  pid_t pid = 0;
  int hostLinesBefore = 0;
  long long rssBefore = 0;
  std::map<int, TaskSample> before;
  long long cpuBefore = 0;
};

void ReportIdle(IdleRun& r, double wallS, double clockTick) {
  long long cpuAfter = ProcessCpuTicks(r.pid);
  std::map<int, TaskSample> after = SampleTasks(r.pid);
  long long rssAfter = MemoryKb(r.pid, "VmRSS");
  long long peak = MemoryKb(r.pid, "VmHWM");
  int hostLines = r.sim->Count("host") - r.hostLinesBefore;

  double cpuS = static_cast<double>(cpuAfter - r.cpuBefore) / clockTick;
  long long switches = 0;
  long long runNs = 0;
  std::printf("%s, per thread, in order of creation (present at both samples):\n",
              r.program.c_str());
  for (const auto& [tid, a] : after) {
    auto b = r.before.find(tid);
    if (b == r.before.end()) {
      std::printf("  %-16s tid %d started during the measurement\n", a.name.c_str(), tid);
      continue;
    }
    long long d = a.switches - b->second.switches;
    long long run = a.runNs - b->second.runNs;
    switches += d;
    runNs += run;
    std::printf("  %-16s%-7s cpu %6.2f s   run %8.3f ms   wake-ups %6.2f /s\n", a.name.c_str(),
                tid == r.pid ? " (main)" : "",
                static_cast<double>(a.cpuTicks - b->second.cpuTicks) / clockTick,
                static_cast<double>(run) / 1e6, static_cast<double>(d) / wallS);
  }
  for (const auto& [tid, b] : r.before) {
    if (after.count(tid) == 0)
      std::printf("  %-16s tid %d ended during the measurement\n", b.name.c_str(), tid);
  }
  std::printf("%s whole process: cpu %.2f s of %.1f s wall = %.3f %% of one core "
              "(run %.1f ms = %.4f %%); wake-ups %.2f /s\n",
              r.program.c_str(), cpuS, wallS, 100.0 * cpuS / wallS,
              static_cast<double>(runNs) / 1e6, 100.0 * static_cast<double>(runNs) / 1e9 / wallS,
              static_cast<double>(switches) / wallS);
  std::printf("%s VmRSS %lld kB at the start, %lld kB at the end (peak %lld kB); commands to "
              "the modem meanwhile: %d\n",
              r.program.c_str(), r.rssBefore, rssAfter, peak, hostLines);
}

// vexor and vexord side by side, each online on its own simulator, measured
// over the same seconds.
int Idle(int argc, char** argv) {
  int seconds = static_cast<int>(Option(argc, argv, "--seconds", 60));
  if (seconds < 1) return 2;
  std::string baseline;
  std::string baselineName = "baseline";
  for (int i = 2; i + 1 < argc; i++) {
    if (std::strcmp(argv[i], "--baseline") == 0) baseline = argv[i + 1];
    if (std::strcmp(argv[i], "--baseline-name") == 0) baselineName = argv[i + 1];
  }
  std::vector<std::pair<std::string, std::string>> programs = {{"vexor", ""}, {"vexord", ""}};
  if (!baseline.empty()) programs.push_back({"vexor-" + baselineName, baseline});
  std::vector<IdleRun> runs;
  for (const auto& [program, path] : programs) {
    IdleRun r;
    r.program = program;
    r.path = path;
    r.dir = std::make_unique<TempDir>();
    r.sim = std::make_unique<ModemSim>(r.dir->path());
    if (!r.sim->Running()) {
      std::fprintf(stderr, "simulator did not start\n");
      return 1;
    }
    r.run = std::make_unique<VexorRun>(r.dir->path());
    r.run->WriteData("block_numbers.txt", kBlockLine);
    if (!path.empty()) r.run->UseProgram(path);
    r.pid = StartOnline(*r.run, *r.sim, path.empty() ? program : "");
    if (r.pid == 0) return 1;
    runs.push_back(std::move(r));
  }
  SleepMs(2000);

  double clockTick = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (IdleRun& r : runs) {
    r.hostLinesBefore = r.sim->Count("host");
    r.rssBefore = MemoryKb(r.pid, "VmRSS");
    r.before = SampleTasks(r.pid);
    r.cpuBefore = ProcessCpuTicks(r.pid);
  }
  double t0 = NowUs();
  std::fprintf(stderr, "idle: measuring %d s\n", seconds);
  SleepMs(static_cast<long long>(seconds) * 1000);
  double wallS = (NowUs() - t0) / 1e6;

  std::printf("idle cost\n%s\n", MachineLine().c_str());
  std::printf("setup: vexor (the window, offscreen), vexord and, when given, the baseline's\n"
              "  vexor side by side, each online on its own vexor-modemsim, COM1 open, no\n"
              "  calls, %.1f s measured after start-up had settled; cpu: utime+stime from\n"
              "  /proc/<pid>/stat (clock tick 1/%.0f s); run: time on a CPU from\n"
              "  /proc/<pid>/task/*/schedstat (ns)\n",
              wallS, clockTick);
  int failures = 0;
  for (IdleRun& r : runs) {
    ReportIdle(r, wallS, clockTick);
    int exitCode = r.run->Stop(r.pid);
    if (exitCode != 0) {
      std::fprintf(stderr, "%s exit code %d\n", r.program.c_str(), exitCode);
      failures++;
    }
  }
  return failures == 0 ? 0 : 1;
}

// ---------------------------------------------------------------- startup

// Lists of the given length in each of the three list files, in the layout
// and order the program writes them.
void WriteLists(const VexorRun& run, int lines) {
  std::string numbers;
  std::string names;
  std::string friends;
  char line[96];
  for (int i = 0; i < lines; i++) {
    std::snprintf(line, sizeof line, "%010lld  03/21/24  CALLER %06d\r\n",
                  2000000000LL + static_cast<long long>(i) * 7919, i);
    numbers += line;
    std::snprintf(line, sizeof line, "BLOCKED NAME %06d\r\n", i);
    names += line;
    std::snprintf(line, sizeof line, "%010lld  03/21/24  FRIEND %06d\r\n",
                  3000000000LL + static_cast<long long>(i) * 7919, i);
    friends += line;
  }
  run.WriteData("block_numbers.txt", numbers);
  run.WriteData("block_names.txt", names);
  run.WriteData("friend_numbers.txt", friends);
}

struct StartFigures {
  bool ok = false;
  double toOnlineMs = 0;
  long long rssKb = 0;
  long long hwmKb = 0;
};

// One start: the time from just before the fork to "Running Online" in the
// program log, seen through inotify on the data folder (the log is appended
// and closed for every line); then VmRSS and VmHWM once start-up has settled.
StartFigures OneStart(int lines) {
  StartFigures f;
  TempDir dir;
  ModemSim sim(dir.path());
  if (!sim.Running()) return f;
  VexorRun run(dir.path());
  if (lines > 0) WriteLists(run, lines);
  run.MapPorts({{1, sim.Device()}});
  run.Settings(1);

  int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 ||
      inotify_add_watch(watch, run.DataFolder().c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE) < 0) {
    if (watch >= 0) close(watch);
    return f;
  }
  std::string logPath = run.DataFile("vexor_log.txt");
  double t0 = NowUs();
  pid_t pid = run.Start();
  double deadline = t0 + 30e6;
  bool online = false;
  while (pid > 0 && !online && NowUs() < deadline) {
    struct pollfd p{watch, POLLIN, 0};
    poll(&p, 1, 50);  // the time-out only guards against a missed event
    double seen = NowUs();
    char events[4096];
    while (read(watch, events, sizeof events) > 0) {
    }
    std::string log = ReadFileBytes(logPath);
    if (log.find("Running Offline") != std::string::npos) break;
    if (log.find("Running Online") != std::string::npos) {
      online = true;
      f.toOnlineMs = (seen - t0) / 1000.0;
    }
  }
  close(watch);
  if (!online) {
    std::fprintf(stderr, "start did not get online\n%s%s\n", run.Log().c_str(),
                 run.Errors().c_str());
    if (pid > 0) run.Stop(pid);
    return f;
  }
  sim.WaitFor("host", "ATI0", 10000);
  SleepMs(2000);
  f.rssKb = MemoryKb(pid, "VmRSS");
  f.hwmKb = MemoryKb(pid, "VmHWM");
  int code = run.Stop(pid);
  if (code != 0) std::fprintf(stderr, "exit code %d\n", code);
  f.ok = f.rssKb > 0;
  return f;
}

int Startup(int argc, char** argv) {
  int starts = static_cast<int>(Option(argc, argv, "--starts", 10));
  int lines = static_cast<int>(Option(argc, argv, "--lines", 10000));
  if (starts < 1 || lines < 1) return 2;
  // Empty and full lists alternate, so drift on the machine touches both.
  std::vector<StartFigures> empty;
  std::vector<StartFigures> full;
  for (int i = 0; i < starts * 2; i++) {
    bool withLists = i % 2 == 1;
    StartFigures f = OneStart(withLists ? lines : 0);
    std::fprintf(stderr, "start %d (%s lists): %.1f ms to online, VmRSS %lld kB, VmHWM %lld kB\n",
                 i / 2 + 1, withLists ? "full" : "empty", f.toOnlineMs, f.rssKb, f.hwmKb);
    if (!f.ok) return 1;
    (withLists ? full : empty).push_back(f);
  }
  auto column = [](const std::vector<StartFigures>& v, auto field) {
    std::vector<double> out;
    for (const auto& f : v) out.push_back(static_cast<double>(field(f)));
    return out;
  };
  auto time = [](const StartFigures& f) { return f.toOnlineMs; };
  auto rss = [](const StartFigures& f) { return static_cast<double>(f.rssKb); };
  auto hwm = [](const StartFigures& f) { return static_cast<double>(f.hwmKb); };

  std::printf("start-up\n%s\n", MachineLine().c_str());
  std::printf("setup: %d starts with empty lists and %d with %d lines in each of the three list\n"
              "  files, alternating; each a fresh data folder, vexor-modemsim on COM1; time from\n"
              "  just before fork+exec to \"Running Online\" in the program log (inotify);\n"
              "  memory read 2 s after \"Running Online\"\n",
              starts, starts, lines);
  for (int set = 0; set < 2; set++) {
    const auto& v = set == 0 ? empty : full;
    std::vector<double> t = column(v, time);
    std::printf("%-12s to online: median %7.1f ms, max %7.1f ms   VmRSS median %lld kB   "
                "VmHWM median %lld kB\n",
                set == 0 ? "empty lists" : "full lists", Median(t),
                *std::max_element(t.begin(), t.end()),
                static_cast<long long>(Median(column(v, rss))),
                static_cast<long long>(Median(column(v, hwm))));
  }
  std::printf("full / empty: time %.2f, VmRSS %.3f, VmHWM %.3f\n",
              Median(column(full, time)) / Median(column(empty, time)),
              Median(column(full, rss)) / Median(column(empty, rss)),
              Median(column(full, hwm)) / Median(column(empty, hwm)));
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: bench_program latency [--calls N] [--programs P] [--seed S] [--noise S]\n"
               "                             [--ncid-clients C]\n"
               "                             [--baseline PROGRAM [--baseline-name NAME]]\n"
               "       bench_program idle [--seconds S] [--baseline PROGRAM]\n"
               "       bench_program startup [--starts N] [--lines N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string what = argv[1];
  if (what == "latency") return Latency(argc, argv);
  if (what == "idle") return Idle(argc, argv);
  if (what == "startup") return Startup(argc, argv);
  return Usage();
}
