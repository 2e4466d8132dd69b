// The network caller-ID server: NCID's client protocol (feature set 1) on a
// TCP port, so NCID clients elsewhere in the house show each call Vexor
// screens, with what Vexor did about it. A listener of the call events
// (base/call_events.h) run by the front end's event loop (base/event_loop.h),
// vexord's or the window's, beside the feed and control services.
//
// A client gets at connect "200 Server: ..." and "210 API: ..."; then for
// 10 ms after that, and 10 ms after each HELLO line it sends, its HELLO lines
// are taken ("HELLO: CMD: no_log": no call log); then the newest calls the
// replay gives, read once and then kept up with each call (CIDLOG:, HUPLOG:
// for a block that took the line, or 251/252/253 and 250 as the protocol
// has them),
// "OPT: hangup-1" and "300 End of connection startup". From then on every
// client gets each ring (CIDINFO: ... RING*n), the end of ringing (RING*0,
// once no RING came for kNcidRingsOverMs), each call as soon as it is
// screened (CID:, or HUP: for one Vexor blocked, sent as the line goes off
// hook, not after the hold), and each client's MSG:. "REQ: YO" is answered
// "ACK: REQ: YO". Nothing a client sends does anything else.
//
// Never in the way of screening: sockets are non-blocking, and a client's
// lines that the socket does not take wait in a buffer of at most
// kNcidOutputMax bytes; a client past that, or whose waiting lines have not
// moved for kNcidStallMs, is dropped. A client whose start-up has not gone
// out within kNcidStartupMs is closed; one that sends nothing is kept for
// as long as it likes. At most kNcidMaxClients; one more is closed at once,
// as is one from an address the settings do not allow (logged once per
// address). A line longer than kNcidLineMax closes its client. While no
// client has lines waiting, no ring is pending and no start-up runs, the
// server sets no timer: idle clients cost no wake-up.
//
// UI thread only; every member belongs to it and to the loop it was given.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/network_settings.h"
#include "base/call_events.h"
#include "base/event_loop.h"
#include "net/call_log_replay.h"
#include "net/ncid_client_line.h"
#include "screening/ring_tracker.h"

constexpr int kNcidMaxClients = 32;
constexpr size_t kNcidOutputMax = 64 * 1024;
constexpr int kNcidHelloWindowMs = 10;
constexpr int kNcidStartupMs = 10000;
constexpr int kNcidStallMs = 10000;
// How often lines a socket did not take are offered again.
constexpr int kNcidRetryMs = 20;
// Ringing is over when the screening takes the line for idle again (rings
// come every 6 s; NCID's own server says so 5.8 to 11.6 s after the last).
constexpr int kNcidRingsOverMs = static_cast<int>(kLineIdleAfterRingMs);
// The call log's newest calls replayed at connect: enough for any client's
// history window, and their lines (at most ~140 bytes each) fit the buffer.
constexpr int kNcidReplayCalls = 300;
// Addresses refused and logged; past this many, refusals go unlogged.
constexpr size_t kNcidRefusalsLogged = 256;

// The most clients at once; a benchmark raises it.
struct NcidLimits {
  int maxClients = kNcidMaxClients;
};

class NcidServer : public LoopClient, public CallSubscriber {
 public:
  // replay is the source of the start-up's call log; the server does not
  // own it, and it must outlive the server.
  NcidServer(EventLoop* loop, const NetworkSettings& settings, CallLogReplay* replay,
             NcidLimits limits = {});
  ~NcidServer() override;
  NcidServer(const NcidServer&) = delete;
  NcidServer& operator=(const NcidServer&) = delete;

  // Listens and subscribes to the call events; false (PlatLastError set)
  // when the port cannot be had. The program runs on without it.
  bool Start();
  void Stop();
  bool Listening() const { return listenFd_ >= 0; }
  uint16_t Port() const;
  int Clients() const { return static_cast<int>(clients_.size()); }

  void Readable(int fd) override;
  void TimerFired(int timer) override;
  void CallCompleted(const CallOutcome& outcome) override;
  void Ringing(const RingEvent& ring) override;

 private:
  enum Timer { kTimer = 1 };
  enum Phase { HELLO, STARTING, READY };
  struct Client {
    int fd = -1;
    uint32_t peer = 0;
    Phase phase = HELLO;
    long long acceptedMs = 0;
    long long helloEndsMs = 0;
    bool noLog = false;
    NcidLineSplitter splitter;
    // Lines for the socket: out[sent..] waits; written counts every byte
    // the socket took, startupEnd where the start-up's last byte stands.
    std::string out;
    size_t sent = 0;
    unsigned long long written = 0;
    unsigned long long queued = 0;
    unsigned long long startupEnd = 0;
    long long movedMs = 0;  // when waiting lines last moved
    // Lines that came during the HELLO window, sent after the start-up.
    std::string held;
    bool closing = false;
  };

  static void TakeLine(const char* line, size_t length, void* context);
  void AcceptWaiting();
  void Refuse(int fd, uint32_t peer);
  void ReadFrom(Client* client);
  void Handle(Client* client, const NcidRequest& request);
  void EndHello(Client* client);
  std::string StartupLog(const Client& client);
  void LoadLog();
  void RememberCall(const std::string& line);
  // Queues text for one client, or for all; false when the client was dropped.
  bool Send(Client* client, const std::string& text);
  bool Queue(Client* client, const std::string& text);
  void SendAll(const std::string& text);
  void Flush(Client* client);
  void Drop(Client* client, const char* why);
  void CloseMarked();
  void Schedule();
  void RunDue();

  EventLoop* loop_;
  NetworkSettings settings_;
  CallLogReplay* replay_;
  NcidLimits limits_;
  int listenFd_ = -1;
  std::vector<std::unique_ptr<Client>> clients_;
  // The start-up's call lines, newest last: read from the replay once, as
  // the first client's start-up needs them, then kept with each call as it
  // is screened, so a connect reads no file and never misses a call the
  // history has not written yet.
  std::deque<std::string> log_;
  bool logLoaded_ = false;
  bool logExists_ = false;
  std::set<uint32_t> refused_;
  bool fullLogged_ = false;
  long long ringsOverMs_ = -1;  // when RING*0 is due; -1: no ringing
  char ringLine_[64] = "";
  Client* reading_ = nullptr;  // the client whose lines TakeLine gets
};

// The program log's line when the server cannot listen.
void LogNcidListenFailed(const NetworkSettings& settings);
