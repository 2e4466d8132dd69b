// bench_program: the whole program measured as a person runs it, against the
// modem simulator. Each sub-command prints a small report on standard output;
// progress and failures go to standard error. Nothing here passes or fails on
// a figure: the exit status is 0 when the measurement could be taken.
//
//   bench_program latency [--calls N] [--programs P] [--seed S]
//   bench_program idle [--seconds S]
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

#include <dirent.h>

#include "support/modemsim_fixture.h"
#include "support/program_fixture.h"
#include "support/temp_dir.h"

namespace {

constexpr double kTickMs = 1000.0;
// The caller of every blocked call, and the list line that blocks it.
const char* const kBlockedNumber = "6135550199";
const char* const kBlockedName = "SPAM CALLER";
const char* const kBlockLine = "6135550199  03/21/24  SPAM CALLER\r\n";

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

struct CallTimes {
  bool blocked = false;
  double cidToAnswerMs = 0;     // last caller-ID line sent to ATH1 received
  double ringToAnswerMs = 0;    // first RING sent to ATH1 received
  double holdMs = -1;           // ATH1 received to ATH0 received (-1: none)
  long long answeredAt = 0;
};

bool IsCallerIdLine(const std::string& text) {
  for (const char* key : {"DATE", "TIME", "NMBR", "DDN_NMBR", "NAME"}) {
    size_t n = std::strlen(key);
    if (text.compare(0, n, key) == 0 && text.size() > n && (text[n] == ' ' || text[n] == '='))
      return true;
  }
  return false;
}

// The figures of the answer'th ATH1 (1-based) from the transcript.
bool TimesOfAnswer(const ModemSim& sim, int answer, CallTimes* times) {
  std::vector<SimRecord> records = sim.Transcript();
  int seen = 0;
  size_t at = 0;
  for (; at < records.size(); at++) {
    if (records[at].kind == "host" && records[at].text == "ATH1" && ++seen == answer) break;
  }
  if (at == records.size()) return false;
  long long answered = records[at].ms;
  long long lastCid = -1;
  long long firstRing = -1;
  for (size_t i = at; i-- > 0;) {
    const SimRecord& r = records[i];
    if (lastCid < 0 && r.kind == "modem" && IsCallerIdLine(r.text)) lastCid = r.ms;
    if (r.kind == "ring" && r.text == "1") {
      firstRing = r.ms;
      break;
    }
  }
  if (lastCid < 0 || firstRing < 0) return false;
  times->blocked = true;
  times->cidToAnswerMs = static_cast<double>(answered - lastCid);
  times->ringToAnswerMs = static_cast<double>(answered - firstRing);
  times->answeredAt = answered;
  return true;
}

// The ms of the count'th record of kind and text (1-based), or -1.
long long NthRecordMs(const ModemSim& sim, const char* kind, const char* text, int count) {
  int seen = 0;
  for (const SimRecord& r : sim.Transcript()) {
    if (r.kind == kind && r.text == text && ++seen == count) return r.ms;
  }
  return -1;
}

struct LatencyWorker {
  int index = 0;
  int calls = 0;
  unsigned seed = 1;
  std::vector<CallTimes> results;
  std::string failure;
  int exitCode = -2;
};

void RunLatencyWorker(LatencyWorker* w, std::mutex* printLock) {
  TempDir dir;
  ModemSim sim(dir.path());
  if (!sim.Running()) {
    w->failure = "simulator did not start";
    return;
  }
  VexorRun run(dir.path());
  run.WriteData("block_numbers.txt", kBlockLine);
  pid_t pid = StartOnline(run, sim);
  if (pid == 0) {
    w->failure = "program did not get online";
    return;
  }
  // Calls come when they come: a random pause before each one spreads them
  // over every phase of the one-second tick.
  std::mt19937 random(w->seed);
  std::uniform_int_distribution<int> pause(0, 1999);
  std::string ring = std::string("ring ") + kBlockedNumber + " " + kBlockedName;
  for (int call = 0; call < w->calls; call++) {
    SleepMs(pause(random));
    int answersBefore = sim.Count("host", "ATH1");
    int hangupsBefore = sim.Count("host", "ATH0");
    std::string reply = sim.Command(ring);
    if (reply.rfind("ok", 0) != 0) {
      w->failure = "simulator refused the call: " + reply;
      break;
    }
    CallTimes times;
    if (!sim.WaitFor("host", "ATH1", 15000, answersBefore + 1)) {
      // Not blocked: the caller gives up after its rings.
      sim.Command("stop");
      w->results.push_back(times);
      continue;
    }
    TimesOfAnswer(sim, answersBefore + 1, &times);
    if (!sim.WaitFor("host", "ATH0", 20000, hangupsBefore + 1)) {
      w->results.push_back(times);
      w->failure = "no hang-up after call " + std::to_string(call + 1);
      break;
    }
    long long hungUp = NthRecordMs(sim, "host", "ATH0", hangupsBefore + 1);
    if (times.blocked && hungUp >= 0) times.holdMs = static_cast<double>(hungUp - times.answeredAt);
    w->results.push_back(times);
    std::lock_guard<std::mutex> hold(*printLock);
    std::fprintf(stderr, "program %d: call %d/%d  %.0f ms\n", w->index + 1, call + 1, w->calls,
                 times.cidToAnswerMs);
  }
  w->exitCode = run.Stop(pid);
}

int Latency(int argc, char** argv) {
  int calls = static_cast<int>(Option(argc, argv, "--calls", 100));
  int programs = static_cast<int>(Option(argc, argv, "--programs", 10));
  unsigned seed = static_cast<unsigned>(Option(argc, argv, "--seed", 20240321));
  if (calls < 1 || programs < 1) return 2;
  programs = std::min(programs, calls);

  std::vector<LatencyWorker> workers(static_cast<size_t>(programs));
  for (int i = 0; i < programs; i++) {
    workers[i].index = i;
    workers[i].calls = calls / programs + (i < calls % programs ? 1 : 0);
    workers[i].seed = seed + static_cast<unsigned>(i);
  }
  std::mutex printLock;
  double started = NowUs();
  std::vector<std::thread> threads;
  for (auto& w : workers) threads.emplace_back(RunLatencyWorker, &w, &printLock);
  for (auto& t : threads) t.join();
  double wallS = (NowUs() - started) / 1e6;

  std::vector<double> cid;
  std::vector<double> ring;
  std::vector<double> hold;
  int made = 0;
  int beforeSecondRing = 0;
  int failures = 0;
  for (const auto& w : workers) {
    if (!w.failure.empty()) {
      std::fprintf(stderr, "program %d: %s\n", w.index + 1, w.failure.c_str());
      failures++;
    }
    if (w.exitCode != 0) {
      std::fprintf(stderr, "program %d: exit code %d\n", w.index + 1, w.exitCode);
    }
    for (const auto& t : w.results) {
      made++;
      if (!t.blocked) continue;
      cid.push_back(t.cidToAnswerMs);
      ring.push_back(t.ringToAnswerMs);
      if (t.holdMs >= 0) hold.push_back(t.holdMs);
      if (t.ringToAnswerMs < 4000) beforeSecondRing++;
    }
  }
  std::sort(cid.begin(), cid.end());
  std::sort(ring.begin(), ring.end());
  std::sort(hold.begin(), hold.end());

  std::printf("block latency\n%s\n", MachineLine().c_str());
  std::printf("setup: %d blocked calls on %d programs side by side (%d each), each its own\n"
              "  vexor + vexor-modemsim; simulator defaults (caller-ID block 500 ms after the\n"
              "  first RING, NAME in the block, RING every 6000 ms); a random 0-1999 ms pause\n"
              "  before each call; wall time %.0f s\n",
              made, programs, calls / programs, wallS);
  std::printf("calls made %d, blocked %d, not blocked %d\n", made, static_cast<int>(cid.size()),
              made - static_cast<int>(cid.size()));
  if (!cid.empty()) {
    auto row = [](const char* what, const std::vector<double>& v) {
      double p50 = Percentile(v, 0.50);
      double p99 = Percentile(v, 0.99);
      double max = v.back();
      std::printf("%s\n  min %6.0f ms   p50 %6.0f ms (%.2f tick)   p99 %6.0f ms (%.2f tick)"
                  "   max %6.0f ms (%.2f tick)\n",
                  what, v.front(), p50, p50 / kTickMs, p99, p99 / kTickMs, max, max / kTickMs);
    };
    row("last caller-ID line sent -> ATH1 received:", cid);
    row("first RING sent -> ATH1 received:", ring);
    if (!hold.empty()) row("ATH1 received -> ATH0 received (the ten-tick hold):", hold);
  }
  std::printf("blocked before the second RING (4000 ms after the first): %d of %d (%.1f %%)\n",
              beforeSecondRing, made, made ? 100.0 * beforeSecondRing / made : 0.0);
  return failures == 0 && made > 0 ? 0 : 1;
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
  std::string program;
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
  std::vector<IdleRun> runs;
  for (const char* program : {"vexor", "vexord"}) {
    IdleRun r;
    r.program = program;
    r.dir = std::make_unique<TempDir>();
    r.sim = std::make_unique<ModemSim>(r.dir->path());
    if (!r.sim->Running()) {
      std::fprintf(stderr, "simulator did not start\n");
      return 1;
    }
    r.run = std::make_unique<VexorRun>(r.dir->path());
    r.run->WriteData("block_numbers.txt", kBlockLine);
    r.pid = StartOnline(*r.run, *r.sim, program);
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
  std::printf("setup: vexor (the window, offscreen) and vexord side by side, each online on its\n"
              "  own vexor-modemsim, COM1 open, no calls, %.1f s measured after start-up had\n"
              "  settled; cpu: utime+stime from /proc/<pid>/stat (clock tick 1/%.0f s); run:\n"
              "  time on a CPU from /proc/<pid>/task/*/schedstat (ns)\n",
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
               "usage: bench_program latency [--calls N] [--programs P] [--seed S]\n"
               "       bench_program idle [--seconds S]\n"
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
