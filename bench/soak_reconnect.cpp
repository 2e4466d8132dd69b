// bench_soak: the whole program for a long stretch of calls while the modem
// vanishes and comes back at random moments (a USB modem unplugged and
// plugged in again, behind the same --link path). Reports the calls rung and
// screened, the calls rung while the modem was away (they cannot reach the
// program), the blocked calls fed through vexor-send while it was away, the
// time from the modem's return to "Modem reconnected" (p50, max), and the
// program's memory, descriptors and threads at the start and the end.
// Figures only: the exit status is 0 when the run could be made.
//
//   bench_soak [--seconds S] [--seed N]      (default an hour: 3600 s)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/modemsim_fixture.h"
#include "support/program_fixture.h"
#include "support/temp_dir.h"

namespace {

const char* const kBlockLine = "6135550199  03/21/24  SPAM CALLER\r\n";
const std::string kLost = "Modem connection lost on COM1: reconnecting.";
const std::string kBack = "Modem reconnected on COM1.";

void SleepMs(long long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int CountEntries(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (!d) return -1;
  int n = 0;
  while (struct dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

struct Sample {
  long long rssKb;
  int fds;
  int threads;
};

// What the descriptors and threads of pid are, for a report that shows growth.
std::string Describe(pid_t pid) {
  std::string proc = "/proc/" + std::to_string(pid);
  std::string out;
  if (DIR* d = opendir((proc + "/fd").c_str())) {
    while (struct dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      char target[256] = {0};
      ssize_t n = readlink((proc + "/fd/" + e->d_name).c_str(), target, sizeof target - 1);
      out += std::string("    fd ") + e->d_name + " -> " + (n > 0 ? target : "?") + "\n";
    }
    closedir(d);
  }
  if (DIR* d = opendir((proc + "/task").c_str())) {
    while (struct dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::string name = ReadFileBytes(proc + "/task/" + e->d_name + "/comm");
      out += "    thread " + name;
    }
    closedir(d);
  }
  return out;
}

Sample Measure(pid_t pid) {
  std::string proc = "/proc/" + std::to_string(pid);
  return {ResidentKb(pid), CountEntries(proc + "/fd"), CountEntries(proc + "/task")};
}

double Percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(values.size())));
  rank = std::max<size_t>(rank, 1);
  return values[std::min(rank, values.size()) - 1];
}

int CallLogLines(const VexorRun& run) {
  std::string bytes = ReadFileBytes(run.DataFile("call_log.txt"));
  return static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
}

}  // namespace

int main(int argc, char** argv) {
  long long seconds = 3600;
  unsigned seed = 11;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
      seconds = std::atoll(argv[++i]);
    } else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) {
      seed = static_cast<unsigned>(std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: bench_soak [--seconds S] [--seed N]\n");
      return 2;
    }
  }

  TempDir dir;
  ModemSim sim(dir.path(), dir.File("modem"));
  VexorRun run(dir.path());
  run.WriteData("block_numbers.txt", kBlockLine);
  run.MapPorts({{1, sim.Device()}});
  run.Settings(1);
  sim.Command("set interval 2000");
  sim.Command("set rings 3");
  pid_t vexor = run.Start();
  if (!run.WaitForLog("Running Online", 20000) || !run.WaitForLog("] OK\r\n", 10000)) {
    std::fprintf(stderr, "bench_soak: not online\n%s", run.Log().c_str());
    return 1;
  }
  // Measured as the end is: after Qt's pooled threads of the start-up are gone.
  SleepMs(40000);
  Sample start = Measure(vexor);

  std::mt19937 random(seed);
  std::uniform_int_distribution<int> coin(0, 99);
  std::uniform_int_distribution<int> awayMs(1000, 20000);
  std::uniform_int_distribution<int> gapMs(200, 3000);

  int rung = 0, missedAway = 0, fedAway = 0, vanishes = 0, blockedRung = 0;
  std::vector<double> reconnectMs;
  bool away = false;
  long long backAt = 0;  // when the modem is to return
  auto began = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                            began)
        .count();
  };
  while (elapsed() < seconds) {
    if (!away && coin(random) < 15) {
      // Unplugged at a random moment: perhaps in the middle of a call.
      SleepMs(gapMs(random));
      sim.Command("vanish");
      vanishes++;
      away = true;
      backAt = SteadyNowMs() + awayMs(random);
    }
    if (away && SteadyNowMs() >= backAt) {
      int backs = run.CountInLog(kBack);
      long long returned = SteadyNowMs();
      sim.Command("return");
      away = false;
      if (run.WaitForLogCount(kBack, backs + 1, 30000)) {
        reconnectMs.push_back(static_cast<double>(SteadyNowMs() - returned));
      } else {
        std::fprintf(stderr, "bench_soak: no reconnect within 30 s\n");
      }
    }
    bool blocked = coin(random) < 50;
    std::string number = blocked ? "6135550199" : "4165550" + std::to_string(100 + rung % 900);
    if (away) {
      // The modem cannot ring; another program feeds a call instead.
      if (sim.Command("ring " + number + " CALLER").rfind("error", 0) == 0) missedAway++;
      if (run.Send({"DATE = 0321", "TIME = 1405", "NMBR = 6135550199", "NAME = FED"}) == 0) {
        fedAway++;
      }
      SleepMs(2000);
      continue;
    }
    std::string answer = sim.Command("ring " + number + " CALLER");
    if (answer.rfind("ok", 0) != 0) {
      SleepMs(1000);  // off hook still: the hold of the last blocked call
      continue;
    }
    rung++;
    blockedRung += blocked;
    // Let the call ring out or be answered and hung up.
    SleepMs(blocked ? 12000 : 9000);
  }
  if (away) {
    int backs = run.CountInLog(kBack);
    long long returned = SteadyNowMs();
    sim.Command("return");
    if (run.WaitForLogCount(kBack, backs + 1, 30000)) {
      reconnectMs.push_back(static_cast<double>(SteadyNowMs() - returned));
    }
  }
  // The last hold ends, and Qt's pooled worker threads, which it starts under
  // load and ends after 30 s without work (each with an eventfd), go. The
  // memory may still grow by the lines the window keeps (up to 10,000).
  SleepMs(40000);
  Sample end = Measure(vexor);
  int screened = CallLogLines(run);
  int losses = run.CountInLog(kLost);
  int backs = run.CountInLog(kBack);
  int answered = sim.Count("host", "ATH1");
  std::string detail = Describe(vexor);
  int exitCode = run.Stop(vexor);

  std::printf("soak of %lld s (seed %u)\n", seconds, seed);
  std::printf("  calls rung on the modem      %d (%d blocked, %d answered with ATH1)\n", rung,
              blockedRung, answered);
  std::printf("  calls fed while away          %d\n", fedAway);
  std::printf("  calls screened (call log)     %d\n", screened);
  std::printf("  calls missed while away       %d (rung while the modem was unplugged)\n",
              missedAway);
  std::printf("  vanishes / losses / reconnects %d / %d / %d\n", vanishes, losses, backs);
  std::printf("  reconnect after return        p50 %.0f ms, max %.0f ms (%zu)\n",
              Percentile(reconnectMs, 0.5), Percentile(reconnectMs, 1.0), reconnectMs.size());
  std::printf("  memory   start %lld kB, end %lld kB\n", start.rssKb, end.rssKb);
  std::printf("  fds      start %d, end %d\n", start.fds, end.fds);
  std::printf("  threads  start %d, end %d\n", start.threads, end.threads);
  std::printf("  exit code %d\n", exitCode);
  if (end.fds != start.fds || end.threads != start.threads) {
    std::printf("  at the end:\n%s", detail.c_str());
  }
  return exitCode == 0 ? 0 : 1;
}
