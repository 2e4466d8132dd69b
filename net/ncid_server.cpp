/*
 * Runs the NCID service on the event loop: it accepts the clients the settings allow, answers
 * their requests and passes calls, rings and messages on to the connected ones. A client goes from
 * HELLO through STARTING to READY; live lines are held during HELLO and follow the start-up block.
 * Output goes through Queue and Flush, which write what the socket takes and leave the rest for
 * the timer. Drop closes and marks a client but leaves the object in clients_, so the event
 * handlers end with CloseMarked, which erases it, and then Schedule, which sets the next timer.
 */
#include "net/ncid_server.h"

#include <algorithm>
#include <cstdio>

#include "base/log.h"
#include "net/ncid_lines.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/tcp_socket.h"

namespace {

// Accepts and reads per readiness, so a crowd of clients or one that floods
// cannot hold the UI thread.
constexpr int kAcceptsPerWake = 64;
constexpr int kReadsPerWake = 4;
constexpr size_t kReadChunk = 4096;

constexpr char kAck[] = "ACK: REQ: YO\r\n";

// A client's words in the program log: its control bytes cannot break the
// log's lines.
std::string Printable(const std::string& text) {
  std::string out = text.substr(0, 100);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }
  return out;
}

}  // namespace

void LogNcidListenFailed(const NetworkSettings& settings) {
  // Checked first because Start gives up on such settings before it opens a socket, so there is no
  // system error code to report.
  if (!settings.listenValid) {
    LogMessage("NCID server off: listen= is not an address:port.", kLogFile);
    return;
  }
  char address[16];
  Ipv4Text(settings.listenAddress, address);
  LogPrintf(kLogFile, "NCID server cannot listen on %s:%u, return code %u", address,
            static_cast<unsigned>(settings.listenPort), PlatLastError());
}

NcidServer::NcidServer(EventLoop* loop, const NetworkSettings& settings, CallLogReplay* replay,
                       NcidLimits limits)
    : loop_(loop), settings_(settings), replay_(replay), limits_(limits) {}

// Stopping here removes the pointers to this object that Start gave to the loop and the call
// events.
NcidServer::~NcidServer() { Stop(); }

// Registers with the loop and the call events only after the listening socket exists, so a failed
// start leaves nothing to undo. A second call while listening does nothing and cannot subscribe
// twice.
bool NcidServer::Start() {
  if (listenFd_ >= 0) return true;
  if (!settings_.listenValid) return false;
  if (settings_.allowRejected > 0) {
    LogPrintf(kLogFile, "NCID server: %d allow= entries not understood, left out",
              settings_.allowRejected);
  }
  listenFd_ = TcpListen(settings_.listenAddress, settings_.listenPort, 16);
  if (listenFd_ < 0) return false;
  loop_->Watch(listenFd_, this);
  SubscribeCalls(this);
  char address[16];
  Ipv4Text(settings_.listenAddress, address);
  LogPrintf(kLogFile, "NCID server listening on %s:%u", address, static_cast<unsigned>(Port()));
  return true;
}

void NcidServer::Stop() {
  UnsubscribeCalls(this);
  loop_->SetTimer(this, kTimer, 0);
  for (const auto& client : clients_) {
    // Drop has already unwatched and closed a marked client's descriptor; its number may belong to
    // something else by now.
    if (!client->closing) {
      loop_->Unwatch(client->fd);
      TcpClose(client->fd);
    }
  }
  clients_.clear();
  if (listenFd_ >= 0) {
    loop_->Unwatch(listenFd_);
    TcpClose(listenFd_);
  }
  listenFd_ = -1;
  ringsOverMs_ = -1;
  // Calls screened while stopped are not heard: read the log again.
  log_.clear();
  logLoaded_ = false;
}

uint16_t NcidServer::Port() const { return listenFd_ >= 0 ? TcpLocalPort(listenFd_) : 0; }

void NcidServer::Readable(int fd) {
  if (fd == listenFd_) {
    AcceptWaiting();
  } else {
    for (const auto& client : clients_) {
      if (client->fd == fd && !client->closing) {
        ReadFrom(client.get());
        break;
      }
    }
  }
  CloseMarked();
  Schedule();
}

void NcidServer::TimerFired(int timer) {
  if (timer != kTimer) return;
  RunDue();
  CloseMarked();
  Schedule();
}

void NcidServer::CallCompleted(const CallOutcome& outcome) {
  std::string line = NcidCallLine(outcome);
  SendAll(line);
  RememberCall(line);
  CloseMarked();
  Schedule();
}

void NcidServer::Ringing(const RingEvent& ring) {
  char now[9];
  PlatLocalTime(now);
  SendAll(NcidRingLine(ring.line, ring.ring, now));
  // Copied, because RunDue needs the name once the event is over. Each ring pushes the deadline
  // on, so the closing RING 0 line follows the last one.
  std::snprintf(ringLine_, sizeof ringLine_, "%s", ring.line);
  ringsOverMs_ = PlatMonotonicMs() + kNcidRingsOverMs;
  CloseMarked();
  Schedule();
}

void NcidServer::AcceptWaiting() {
  for (int i = 0; i < kAcceptsPerWake; i++) {
    int more = 0;
    uint32_t peer = 0;
    int fd = TcpAccept(listenFd_, &peer, &more);
    if (fd < 0) {
      // A failed accept with more set uses up one of the 64 tries and the loop goes on; without it
      // the round ends.
      if (!more) return;
      continue;
    }
    if (!NetAllowed(settings_, peer)) {
      Refuse(fd, peer);
      continue;
    }
    char address[16];
    Ipv4Text(peer, address);
    if (static_cast<int>(clients_.size()) >= limits_.maxClients) {
      TcpClose(fd);
      if (!fullLogged_) {
        LogPrintf(kLogFile, "NCID client %s refused: %d clients connected", address,
                  limits_.maxClients);
      }
      fullLogged_ = true;
      continue;
    }
    auto client = std::make_unique<Client>();
    client->fd = fd;
    client->peer = peer;
    client->acceptedMs = PlatMonotonicMs();
    client->helloEndsMs = client->acceptedMs + kNcidHelloWindowMs;
    Client* added = client.get();
    clients_.push_back(std::move(client));
    loop_->Watch(fd, this);
    LogPrintf(kLogFile, "NCID client %s connected", address);
    // Queued directly, as Send would hold the greeting back while the phase is HELLO.
    Queue(added, std::string(kNcidAnnounce) + kNcidApi);
  }
}

void NcidServer::Refuse(int fd, uint32_t peer) {
  TcpClose(fd);
  // Logs a peer once and stops adding at kNcidRefusalsLogged, which bounds both the set and the
  // log lines written here.
  if (refused_.count(peer) || refused_.size() >= kNcidRefusalsLogged) return;
  refused_.insert(peer);
  char address[16];
  Ipv4Text(peer, address);
  LogPrintf(kLogFile, "NCID client %s refused: address not allowed", address);
}

void NcidServer::ReadFrom(Client* client) {
  char chunk[kReadChunk];
  for (int i = 0; i < kReadsPerWake && !client->closing; i++) {
    long got = TcpRead(client->fd, chunk, sizeof chunk);
    if (got == kTcpWouldBlock) return;
    if (got <= 0) {
      Drop(client, "disconnected");
      return;
    }
    // TakeLine gets only the server as context, so the client whose bytes are being split is
    // passed on here. If a line drops it, Handle ignores the rest of the chunk; the object lives
    // until CloseMarked.
    reading_ = client;
    bool fits = client->splitter.Put(chunk, static_cast<size_t>(got), TakeLine, this);
    reading_ = nullptr;
    if (!fits) {
      Drop(client, "closed: line too long");
      return;
    }
  }
}

void NcidServer::TakeLine(const char* line, size_t length, void* context) {
  auto* server = static_cast<NcidServer*>(context);
  server->Handle(server->reading_, ParseNcidClientLine(line, length));
}

void NcidServer::Handle(Client* client, const NcidRequest& request) {
  if (client->closing) return;
  bool hello = request.kind == NCID_HELLO_IDENT || request.kind == NCID_HELLO_NO_LOG ||
               request.kind == NCID_HELLO_OTHER;
  if (client->phase == HELLO) {
    if (hello) {
      if (request.kind == NCID_HELLO_NO_LOG) client->noLog = true;
      if (request.kind == NCID_HELLO_IDENT) {
        char address[16];
        Ipv4Text(client->peer, address);
        LogPrintf(kLogFile, "NCID client %s: %s", address, Printable(request.text).c_str());
      }
      client->helloEndsMs = PlatMonotonicMs() + kNcidHelloWindowMs;
      return;
    }
    // Anything else ends the window: the client is past its greeting.
    EndHello(client);
    if (client->closing) return;
  }
  switch (request.kind) {
    case NCID_MESSAGE: {
      char date[9];
      char time[9];
      PlatLocalDateTime(date, time);
      SendAll(NcidMessageLine(request.text, date, time));
      break;
    }
    case NCID_REQ_YO:
      Send(client, kAck);
      break;
    default:
      break;
  }
}

std::string NcidServer::StartupLog(const Client& client) {
  if (client.noLog) return kNcidLogNotSent;
  LoadLog();
  if (!logExists_) return kNcidNoLog;
  if (log_.empty()) return kNcidLogEmpty;
  std::string log;
  for (const std::string& line : log_) log += line;
  return log + kNcidLogEnd;
}

void NcidServer::LoadLog() {
  if (logLoaded_) return;
  std::vector<ReplayedCall> calls;
  // Having no replay source counts as having no call log at all, like a Recent that returns false.
  logExists_ = replay_ && replay_->Recent(kNcidReplayCalls, &calls);
  log_.clear();
  for (const ReplayedCall& call : calls) {
    log_.push_back(NcidLoggedCallLine(call.blocked ? "HUPLOG: " : "CIDLOG: ", call.call, call.line));
  }
  // No call yet is not kept: a first start may still be filling a new
  // history from the call log, and the next client is to see those calls.
  logLoaded_ = !log_.empty();
}

void NcidServer::RememberCall(const std::string& line) {
  // Until the log is read, the replay has this call too.
  if (!logLoaded_) return;
  // The log's label is the live one with "LOG" after it: CID: -> CIDLOG:.
  std::string logged = line;
  // The first colon belongs to the label, whichever of CID: and HUP: it is; one inside the name is
  // left alone.
  logged.insert(logged.find(':'), "LOG");
  log_.push_back(std::move(logged));
  logExists_ = true;
  while (log_.size() > static_cast<size_t>(kNcidReplayCalls)) log_.pop_front();
}

void NcidServer::EndHello(Client* client) {
  client->phase = STARTING;
  std::string held;
  held.swap(client->held);
  std::string startup = StartupLog(*client) + kNcidHangupOption + kNcidStartupEnd;
  // queued and written count bytes over the whole connection. With 70 queued before and a start-up
  // of 500, the mark is 570, and Flush makes the client READY once written gets there. It must be
  // set before Queue, which flushes at once.
  client->startupEnd = client->queued + startup.size();
  if (Queue(client, startup) && !held.empty()) Queue(client, held);
}

bool NcidServer::Send(Client* client, const std::string& text) {
  if (client->closing) return false;
  if (client->phase != HELLO) return Queue(client, text);
  // Live lines wait for the start-up, in their order.
  if (client->held.size() + text.size() > kNcidOutputMax) {
    Drop(client, "dropped: not reading");
    return false;
  }
  client->held += text;
  return true;
}

void NcidServer::SendAll(const std::string& text) {
  for (const auto& client : clients_) Send(client.get(), text);
}

bool NcidServer::Queue(Client* client, const std::string& text) {
  if (client->closing) return false;
  size_t waiting = client->out.size() - client->sent;
  if (waiting + text.size() > kNcidOutputMax) {
    Drop(client, "dropped: not reading");
    return false;
  }
  // Nothing is pending, so the stall clock starts now rather than at the last write, which may be
  // long ago.
  if (waiting == 0) {
    client->out.clear();
    client->sent = 0;
    client->movedMs = PlatMonotonicMs();
  } else if (client->sent >= kNcidOutputMax / 2) {
    // Sent bytes are cut off only in large pieces, which saves moving the rest each time; the
    // buffer stays below one and a half times kNcidOutputMax.
    client->out.erase(0, client->sent);
    client->sent = 0;
  }
  client->out += text;
  client->queued += text.size();
  Flush(client);
  return !client->closing;
}

void NcidServer::Flush(Client* client) {
  while (client->sent < client->out.size()) {
    long n = TcpWrite(client->fd, client->out.data() + client->sent,
                      client->out.size() - client->sent);
    if (n == kTcpFailed) {
      Drop(client, "disconnected");
      return;
    }
    // The socket takes no more for now. What is left waits for the timer, since Schedule sets a
    // retry while output is pending.
    if (n == 0) break;
    client->sent += static_cast<size_t>(n);
    client->written += static_cast<unsigned long long>(n);
    // Any progress counts, so a slow client that keeps taking bytes is not dropped as stalled.
    client->movedMs = PlatMonotonicMs();
  }
  if (client->phase == STARTING && client->written >= client->startupEnd) client->phase = READY;
}

void NcidServer::Drop(Client* client, const char* why) {
  if (client->closing) return;
  client->closing = true;
  loop_->Unwatch(client->fd);
  TcpClose(client->fd);
  char address[16];
  Ipv4Text(client->peer, address);
  LogPrintf(kLogFile, "NCID client %s %s", address, why);
}

void NcidServer::CloseMarked() {
  size_t before = clients_.size();
  clients_.erase(std::remove_if(clients_.begin(), clients_.end(),
                                [](const std::unique_ptr<Client>& c) { return c->closing; }),
                 clients_.end());
  if (clients_.size() < before) fullLogged_ = false;
}

void NcidServer::RunDue() {
  long long now = PlatMonotonicMs();
  if (ringsOverMs_ >= 0 && now >= ringsOverMs_) {
    ringsOverMs_ = -1;
    char time[9];
    PlatLocalTime(time);
    SendAll(NcidRingLine(ringLine_, 0, time));
  }
  for (size_t i = 0; i < clients_.size(); i++) {
    Client* client = clients_[i].get();
    if (client->closing) continue;
    // A client that never greets gets the start-up too, once its window has run out.
    if (client->phase == HELLO && now >= client->helloEndsMs) EndHello(client);
    if (client->closing) continue;
    if (client->sent < client->out.size()) Flush(client);
    if (client->closing) continue;
    // Counted from the accept, so repeated hellos cannot stretch the start-up past kNcidStartupMs.
    if (client->phase != READY && now - client->acceptedMs >= kNcidStartupMs) {
      Drop(client, "closed: start-up not taken");
    } else if (client->sent < client->out.size() && now - client->movedMs >= kNcidStallMs) {
      Drop(client, "dropped: not reading");
    }
  }
}

void NcidServer::Schedule() {
  long long now = PlatMonotonicMs();
  long long due = ringsOverMs_;
  auto consider = [&due](long long at) {
    if (due < 0 || at < due) due = at;
  };
  for (const auto& client : clients_) {
    if (client->phase == HELLO) consider(client->helloEndsMs);
    if (client->phase != READY) consider(client->acceptedMs + kNcidStartupMs);
    if (client->sent < client->out.size()) consider(now + kNcidRetryMs);
  }
  if (due < 0) {
    loop_->SetTimer(this, kTimer, 0);
  } else {
    // One timer serves all deadlines, set for the earliest. At 1000, with a hello window ending at
    // 3000 and a start-up limit at 11000, the delay is 2000 ms; a deadline already past gives 0.
    // It fires once, so Schedule must run again after each event.
    loop_->SetOneShot(this, kTimer, static_cast<int>(std::max(due - now, 0LL)));
  }
}
