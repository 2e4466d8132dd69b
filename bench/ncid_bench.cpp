// The NCID server's two figures (bench/README.md):
//
// fan-out: a call's line reaches 50 connected clients how soon after the
// decision is published? The server runs in this process on a loop turned
// by hand; a reader thread waits on all 50 sockets and notes when each one
// has the whole line. Per call: the last client's arrival minus the
// publication; p50, p99 and the worst over --calls calls.
//
// idle: vexord's wake-ups (voluntary context switches, /proc/PID/status)
// over --seconds with the server on and no client, then with 5 idle
// clients connected.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/call_events.h"
#include "base/session.h"
#include "net/ncid_lines.h"
#include "net/ncid_server.h"
#include "support/manual_loop.h"
#include "support/modemsim_fixture.h"
#include "support/ncid_client.h"
#include "support/program_fixture.h"
#include "support/temp_dir.h"

namespace {

long long NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Reports success with an empty list, so no past calls are replayed to a client that connects.
class NoReplay : public CallLogReplay {
 public:
  bool Recent(int, std::vector<ReplayedCall>* calls) override {
    calls->clear();
    return true;
  }
};

// Takes microseconds and returns milliseconds, by nearest rank with no interpolation. Of 200
// values, p 0.99 gives 0.99 * 199 + 0.5 = 197.51, so index 197, the third largest. The list must
// hold at least one value, as size() - 1 wraps round on an empty one.
double Percentile(std::vector<long long> values, double p) {
  std::sort(values.begin(), values.end());
  size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return static_cast<double>(values[at]) / 1000.0;
}

void FanOut(int clients, int calls) {
  TempDir dir;
  Session session{};
  UseDataFolder(session, dir.path());
  NetworkSettings settings;
  ParseNetworkSettings("", "", 1, &settings);
  // Port 0 lets the system pick a free port, which the clients then get from server.Port().
  settings.listenPort = 0;
  ManualLoop loop;
  NoReplay replay;
  NcidServer server(&loop, settings, &replay, NcidLimits{clients});
  if (!server.Start()) {
    std::printf("fan-out: cannot listen\n");
    return;
  }
  std::vector<std::unique_ptr<NcidTestClient>> connected;
  for (int i = 0; i < clients; i++) {
    connected.push_back(std::make_unique<NcidTestClient>(server.Port()));
    connected.back()->Send("HELLO: CMD: no_log\r\n");
    // The server shares this thread, so the loop has to be turned here for it to take in the new
    // client and its HELLO.
    while (loop.RunReadable(0)) {
    }
  }
  while (loop.RunNextTimer()) {
    while (loop.RunReadable(0)) {
    }
  }
  // Reads past the startup text. The reader thread below counts bytes without looking at them, so
  // leftovers would pass for part of the call's line.
  for (auto& c : connected) c->WaitFor("300 End of connection startup\r\n", 2000);

  CallOutcome outcome{};
  std::snprintf(outcome.call.date, sizeof outcome.call.date, "0321");
  std::snprintf(outcome.call.time, sizeof outcome.call.time, "1405");
  std::snprintf(outcome.call.number, sizeof outcome.call.number, "6135550199");
  std::snprintf(outcome.call.name, sizeof outcome.call.name, "SPAM CALLER");
  outcome.decision = CALL_BLOCKED;
  outcome.answered = true;
  std::snprintf(outcome.localDate, sizeof outcome.localDate, "03/21/24");
  std::snprintf(outcome.localTime, sizeof outcome.localTime, "14:05:00");
  // The same outcome is published for every call, so one length serves for all of them.
  const size_t lineBytes = NcidCallLine(outcome).size();

  std::vector<long long> latencies;
  for (int call = 0; call < calls; call++) {
    std::atomic<long long> lastUs{0};
    std::atomic<bool> ready{false};
    std::thread reader([&] {
      std::vector<size_t> got(connected.size(), 0);
      size_t done = 0;
      std::vector<pollfd> fds;
      for (auto& c : connected) fds.push_back(pollfd{c->Fd(), POLLIN, 0});
      ready = true;
      while (done < connected.size()) {
        // A second of silence ends the wait, so the join below returns even if some client never
        // gets its whole line.
        if (poll(fds.data(), fds.size(), 1000) <= 0) break;
        for (size_t i = 0; i < fds.size(); i++) {
          if (!(fds[i].revents & POLLIN)) continue;
          char buffer[512];
          ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
          if (n <= 0) continue;
          // A line may arrive in pieces, so bytes add up per client until the full length is
          // there.
          got[i] += static_cast<size_t>(n);
          if (got[i] >= lineBytes) {
            // poll skips negative descriptors and clears their revents, so a finished client isn't
            // counted twice. The extra -1 makes 0 negative too: 0 becomes -1, and 7 becomes -8.
            fds[i].fd = -fds[i].fd - 1;  // done: no longer polled
            done++;
            // Each client that finishes overwrites this, which leaves the time of the last one.
            lastUs = NowUs();
          }
        }
      }
    });
    while (!ready) std::this_thread::yield();
    // ready is set just before the first poll, so this pause lets the reader block there and keeps
    // thread start-up out of the latency.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    long long published = NowUs();
    PublishCall(outcome);
    reader.join();
    latencies.push_back(lastUs - published);
  }
  std::printf("fan-out to %d clients, %d calls: p50 %.3f ms, p99 %.3f ms, worst %.3f ms\n",
              clients, calls, Percentile(latencies, 0.5), Percentile(latencies, 0.99),
              Percentile(latencies, 1.0));
}

// Adds both kinds of switch, voluntary and not, counted since the process started, so callers take
// the difference of two readings. The names are matched at the line's start because "nonvoluntary"
// contains "voluntary"; 24 and 27 are the lengths of the two prefixes.
long long Wakeups(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long long total = 0;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stoll(line.substr(24));
    if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) total += std::stoll(line.substr(27));
  }
  return total;
}

void Idle(int seconds) {
  TempDir dir;
  VexorRun run(dir.path());
  uint16_t port = FreeTcpPort();
  run.WriteData("vexor.ini", "[common]\r\ncom=0\r\n[network]\r\nncid=1\r\nlisten=127.0.0.1:" +
                                 std::to_string(port) + "\r\n");
  pid_t vexord = run.StartProgram("vexord", {"/o"});
  if (!run.WaitForLog("Running Offline", 20000)) {
    std::printf("idle: vexord did not start\n");
    return;
  }
  // Lets the start-up work settle before the first reading.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  long long before = Wakeups(vexord);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  long long none = Wakeups(vexord) - before;
  // Holding the clients here keeps them connected throughout the second count.
  std::vector<std::unique_ptr<NcidTestClient>> clients;
  for (int i = 0; i < 5; i++) {
    clients.push_back(std::make_unique<NcidTestClient>(port));
    clients.back()->WaitFor("300 End of connection startup\r\n", 5000);
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  before = Wakeups(vexord);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  long long five = Wakeups(vexord) - before;
  std::printf("idle vexord over %d s: %lld wake-ups with no client, %lld with 5 idle clients\n",
              seconds, none, five);
  run.Stop(vexord);
}

}  // namespace

int main(int argc, char** argv) {
  int calls = 200;
  int clients = 50;
  int seconds = 10;
  // Arguments are read in pairs, so a last flag without a value is ignored: "--calls 50 --seconds"
  // leaves seconds at 10.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--calls") == 0) calls = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--clients") == 0) clients = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
  }
  FanOut(clients, calls);
  Idle(seconds);
  return 0;
}
