// bench_history: a history of a million calls (--calls) over the last year
// (--days), written with the writer's own inserts, then its figures: the
// file's size, `vexor-ctl calls --since 30d --blocked` and `vexor-ctl
// stats` as processes (exec to exit, output thrown away), the same queries
// inside one process, and adding one call to the full file as the writer
// thread does (one transaction per call), p50/p99/max, with what posting it
// costs the screening thread. Figures only: exit status 0 when it ran.
//
//   bench_history [--calls N] [--days D] [--folder DIR] [--seed N]
//
// With --folder the history is left in DIR/Vexor/history.sqlite (for the
// window's views or vexor-ctl by hand: APPDATA=DIR); else in a temporary
// folder that goes with the run.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/call_events.h"
#include "history/history.h"
#include "history/history_store.h"
#include "platform/clock.h"
#include "support/history_fixture.h"
#include "support/temp_dir.h"

namespace {

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Spread {
  double p50, p99, max;
};

Spread SpreadOf(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
  return {at(0.5), at(0.99), ms.back()};
}

void Print(const char* what, const Spread& s, size_t n) {
  std::printf("  %-38s n %5zu  p50 %8.3f  p99 %8.3f  max %8.3f ms\n", what, n, s.p50, s.p99, s.max);
}

// A household's calls, many times over: a few callers call often (a power
// law over 20,000 numbers); most calls ring through, a fifth are blocked
// for one of the screening's reasons, some are friends.
class Calls {
 public:
  Calls(unsigned seed, long long offset) : random_(seed), offset_(offset) {}

  HistoryRow At(long long utc) {
    int caller = static_cast<int>(std::pow(20000.0, std::uniform_real_distribution<double>(0, 1)(random_)));
    char number[16];
    std::snprintf(number, sizeof number, "%03d555%04d", 200 + caller % 700, caller % 10000);
    HistoryRow row = HistoryTestRow(utc, offset_, number, "CALLER " + std::to_string(caller), HISTORY_ALLOWED, "");
    int kind = std::uniform_int_distribution<int>(0, 99)(random_);
    if (kind < 70) {
      row.outcome = HISTORY_ALLOWED;
    } else if (kind < 80) {
      row.outcome = HISTORY_FRIEND;
      row.reason = "Friend: " + row.name;
    } else {
      row.outcome = HISTORY_BLOCKED;
      static const char* const kReasons[] = {"Toll free", "Premium rate", "Name is number",
                                              "Blocked Private Caller", "Blocked Unavailable Caller"};
      if (kind < 90) {
        row.reason = "Blocked Number: " + row.name;
      } else {
        row.reason = kReasons[kind % 5];
        if (kind % 5 == 3) row.number = "P";
        if (kind % 5 == 0) row.number = "800555" + std::string(number + 6);
      }
    }
    row.answered = row.outcome == HISTORY_BLOCKED;
    row.rings = std::uniform_int_distribution<int>(0, 4)(random_);
    return row;
  }

 private:
  std::mt19937 random_;
  long long offset_;
};

// vexor-ctl with the data folder of appData, its output thrown away; the
// milliseconds from fork to exit, or -1 when it failed.
double CtlMs(const std::string& appData, const std::vector<std::string>& args) {
  std::string program = std::string(VEXOR_BINARY_DIR) + "/vexor-ctl";
  double start = NowMs();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("APPDATA", appData.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (appData + "/run").c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char*> argv = {program.data()};
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double ms = NowMs() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

long long FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

}  // namespace

int main(int argc, char** argv) {
  long long calls = 1000000, days = 365;
  unsigned seed = 1;
  std::string folder;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--calls")) calls = std::atoll(argv[i + 1]);
    if (!std::strcmp(argv[i], "--days")) days = std::atoll(argv[i + 1]);
    if (!std::strcmp(argv[i], "--seed")) seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--folder")) folder = argv[i + 1];
  }
  TempDir temp;
  if (folder.empty()) folder = temp.path();
  std::string data = folder + "/Vexor";
  mkdir(folder.c_str(), 0700);
  mkdir(data.c_str(), 0700);
  mkdir((folder + "/run").c_str(), 0700);
  std::string path = data + "/" + kHistoryFileName;
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());

  char host[256] = "?";
  if (FILE* cpu = std::fopen("/proc/cpuinfo", "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, cpu)) {
      if (!std::strncmp(line, "model name", 10)) {
        std::snprintf(host, sizeof host, "%s", std::strchr(line, ':') + 2);
        host[std::strcspn(host, "\n")] = '\0';
        break;
      }
    }
    std::fclose(cpu);
  }
  double load = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  std::printf("machine: nproc %ld, %s, load average %.2f\n", sysconf(_SC_NPROCESSORS_ONLN), host, load);

  // Written oldest first, as the writer would have, in transactions of
  // 10,000 calls.
  sqlite3* db = nullptr;
  bool created = false;
  std::string why;
  if (HistoryOpenForWriting(path, {}, &db, &created, &why) != HISTORY_OPEN_OK) {
    std::fprintf(stderr, "bench_history: %s: %s\n", path.c_str(), why.c_str());
    return 1;
  }
  long long now = PlatUtcSeconds();
  long long first = now - days * 86400;
  Calls make(seed, PlatLocalSeconds() - now);
  double started = NowMs();
  std::vector<HistoryRow> batch;
  for (long long i = 0; i < calls; i++) {
    batch.push_back(make.At(first + (days * 86400 - 600) * i / calls));
    if (batch.size() == 10000 || i + 1 == calls) {
      if (HistoryInsert(db, batch, &why) != SQLITE_OK) {
        std::fprintf(stderr, "bench_history: insert: %s\n", why.c_str());
        return 1;
      }
      batch.clear();
    }
  }
  double generated = NowMs() - started;

  // One call at a time on the full file: what the writer thread does for
  // each call that completes.
  std::vector<double> adds;
  for (int i = 0; i < 1000; i++) {
    std::vector<HistoryRow> one = {make.At(now - 600 + i % 600)};
    double t = NowMs();
    if (HistoryInsert(db, one, &why) != SQLITE_OK) {
      std::fprintf(stderr, "bench_history: add: %s\n", why.c_str());
      return 1;
    }
    adds.push_back(NowMs() - t);
  }
  sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db);

  std::printf("history of %lld calls over %lld days, written in %.1f s\n", calls + 1000, days, generated / 1000);
  std::printf("  history.sqlite                         %.1f MB (%lld bytes, %.0f bytes a call)\n",
              FileSize(path) / 1e6, FileSize(path), static_cast<double>(FileSize(path)) / (calls + 1000));

  // Posting a call, on the thread that screens: the queue only.
  HistoryStart((data + "/").c_str(), (data + "/call_log.txt").c_str());
  std::vector<double> posts;
  CallOutcome outcome;
  std::memset(&outcome, 0, sizeof outcome);
  std::snprintf(outcome.call.number, sizeof outcome.call.number, "6135550199");
  std::snprintf(outcome.call.name, sizeof outcome.call.name, "CARPET CLEANERS");
  std::snprintf(outcome.call.date, sizeof outcome.call.date, "0321");
  std::snprintf(outcome.call.time, sizeof outcome.call.time, "1405");
  outcome.decision = CALL_BLOCKED;
  std::snprintf(outcome.reason, sizeof outcome.reason, "Blocked Number: CARPET CLEANERS");
  PlatLocalDateTime(outcome.localDate, outcome.localTime);
  for (int i = 0; i < 1000; i++) {
    double t = NowMs();
    HistoryPost(outcome);
    posts.push_back(NowMs() - t);
    usleep(200);
  }
  HistoryStop();

  std::printf("adding a call:\n");
  Print("writer thread, one transaction", SpreadOf(adds), adds.size());
  Print("screening thread, HistoryPost", SpreadOf(posts), posts.size());

  struct Query {
    const char* what;
    std::vector<std::string> args;
  } queries[] = {
      {"calls --since 30d --blocked", {"calls", "--since", "30d", "--blocked"}},
      {"stats", {"stats"}},
      {"stats --since 365d", {"stats", "--since", "365d"}},
      {"calls --number 613555*", {"calls", "--number", "613555*"}},
      {"calls 10 --allowed", {"calls", "10", "--allowed"}},
  };
  std::printf("vexor-ctl, exec to exit (the first run cold from the page cache of the write):\n");
  for (const Query& q : queries) {
    std::vector<double> ms;
    for (int i = 0; i < 11; i++) {
      double t = CtlMs(folder, q.args);
      if (t < 0) {
        std::fprintf(stderr, "bench_history: vexor-ctl %s failed\n", q.what);
        return 1;
      }
      ms.push_back(t);
    }
    Print(q.what, SpreadOf(ms), ms.size());
  }

  // The same inside one process, reader open: what the window's views pay.
  HistoryReader reader;
  if (!reader.Open(path)) {
    std::fprintf(stderr, "bench_history: %s\n", reader.Error().c_str());
    return 1;
  }
  std::printf("HistoryReader, in process:\n");
  std::vector<double> blocked, stats, page;
  size_t blockedRows = 0;
  for (int i = 0; i < 11; i++) {
    HistoryFilter filter;
    filter.sinceUtc = PlatUtcSeconds() - 30 * 86400;
    filter.outcome = HISTORY_BLOCKED;
    double t = NowMs();
    blockedRows = reader.Query(filter).size();
    blocked.push_back(NowMs() - t);
    HistoryFilter all;
    all.sinceUtc = filter.sinceUtc;
    t = NowMs();
    reader.Statistics(all);
    stats.push_back(NowMs() - t);
    HistoryFilter newest;
    newest.limit = 200;
    t = NowMs();
    reader.Query(newest);
    page.push_back(NowMs() - t);
  }
  Print(("Query 30 days blocked (" + std::to_string(blockedRows) + " rows)").c_str(), SpreadOf(blocked),
        blocked.size());
  Print("Statistics 30 days", SpreadOf(stats), stats.size());
  Print("Query newest 200", SpreadOf(page), page.size());
  return 0;
}
