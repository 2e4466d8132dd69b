// bench_history_kills: vexord killed by SIGKILL a thousand times (--kills)
// while the modem simulator brings calls, then one clean start and stop.
// Reports the calls sent, the call-log lines and history rows at the end,
// the rows taken from the call log at a start (the kills that fell between
// a call-log line and its row), PRAGMA integrity_check and every fault
// found: a call-log line without its row, a call with two rows, a wrong
// outcome, rows out of the call log's order. Exit status 0 when sound.
//
//   bench_history_kills [--kills N] [--seed N]      (default 1000 kills, seed 1)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/history_kills.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
  int kills = 1000;
  unsigned seed = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--kills") == 0) kills = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--seed") == 0) seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
  }
  TempDir dir;
  ModemSim sim(dir.path());
  if (!sim.Running()) {
    std::fprintf(stderr, "bench_history_kills: the simulator did not start\n");
    return 1;
  }
  VexorRun run(dir.path());
  KillRounds rounds(run, sim, seed);
  auto started = std::chrono::steady_clock::now();
  std::string why;
  for (int i = 0; i < kills; i++) {
    if (!rounds.Round(&why)) {
      std::fprintf(stderr, "bench_history_kills: round %d: %s\n", i, why.c_str());
      return 1;
    }
  }
  KillCheck check = rounds.Check(&why);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("kills %d (seed %u) in %.0f s\n", kills, seed, seconds);
  std::printf("calls sent %d; at the end: call-log lines %d, history rows %d, taken from the call log at a start %d\n",
              rounds.Calls(), check.lines, check.rows, check.unknown);
  std::printf("moments published more often than logged (calls run together, each row with its outcome): %d\n",
              check.repeated);
  std::printf("integrity_check: %s\n", check.integrity.c_str());
  std::printf("faults: %zu\n", check.faults.size());
  for (const std::string& fault : check.faults) std::printf("  %s\n", fault.c_str());
  bool sound = check.integrity == "ok" && check.faults.empty();
  // The files as they were, to see what went wrong.
  if (!sound && std::getenv("VEXOR_KEEP")) {
    std::string keep = std::getenv("VEXOR_KEEP");
    std::printf("data folder kept in %s\n", keep.c_str());
    if (std::system(("cp -r '" + run.DataFolder() + "' '" + keep + "'").c_str()) != 0) return 1;
  }
  return sound ? 0 : 1;
}
