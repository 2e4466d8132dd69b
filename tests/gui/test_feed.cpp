// The feed socket, the stand-in for text messages from other processes:
// lines to the queue by the rules of a copied text (up to the first NUL,
// empty ignored, 128 kept), held back in the socket while the queue is full
// and taken in turns, the bounds that keep a hostile peer from growing
// memory or holding the UI thread, peers of another user refused, and where
// the socket lives.
#include <QCoreApplication>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "feed_server.h"
#include "modem/line_queue.h"
#include "platform/error.h"
#include "platform/feed_socket.h"
#include "support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

// Takes every line into lines.
FeedDeliver Collect(Lines* lines) {
  return [lines](const char* line) {
    lines->push_back(line);
    return 1;
  };
}

// Takes lines while it has room, as the queue does; room < 0: no limit.
struct Taker {
  Lines lines;
  int room = -1;
  // Refuses each line once before it takes it, to check that a refused line
  // is offered again, whole and once.
  bool refuseEach = false;
  bool offered = false;
  std::string refused;
  int changed = 0;  // lines offered again that were not the refused one
};
int TakeLine(Taker* taker, const char* line) {
  if (taker->refuseEach && !taker->offered) {
    taker->offered = true;
    taker->refused = line;
    return 0;
  }
  if (taker->offered && taker->refused != line) taker->changed++;
  if (taker->room == 0) return 0;
  if (taker->room > 0) taker->room--;
  taker->lines.push_back(line);
  taker->offered = false;
  return 1;
}
FeedDeliver Take(Taker* taker) {
  return [taker](const char* line) { return TakeLine(taker, line); };
}

int Unread(int fd) {
  int left = -1;
  ioctl(fd, FIONREAD, &left);
  return left;
}

std::string Numbered(const std::string& stem, int from, int to) {
  std::string bytes;
  for (int i = from; i < to; i++) bytes += stem + std::to_string(i) + "\n";
  return bytes;
}

Lines NumberedLines(const std::string& stem, int from, int to) {
  Lines lines;
  for (int i = from; i < to; i++) lines.push_back(stem + std::to_string(i));
  return lines;
}

Lines Drain() {
  Lines lines;
  char buffer[kQueueLineMax + 1];
  while (QueGet(buffer)) lines.push_back(buffer);
  return lines;
}

// What a sender learnt: confirmed by the close, or the error that ended it.
struct Sent {
  bool confirmed = false;
  unsigned error = 0;
};

// Sends bytes as vexor-send does, on a thread of its own.
std::future<Sent> StartSender(const std::string& bytes) {
  return std::async(std::launch::async, [bytes] {
    Sent sent;
    int fd = FeedConnect();
    if (fd < 0) {
      sent.error = PlatLastError();
      return sent;
    }
    sent.confirmed =
        FeedSendAll(fd, bytes.data(), bytes.size(), 20000) && FeedAwaitClose(fd, 20000);
    if (!sent.confirmed) sent.error = PlatLastError();
    close(fd);
    return sent;
  });
}

bool Done(const std::future<Sent>& sender) {
  return sender.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Runs this thread's event loop (the server's) until done() or timeoutMs.
template <typename Done>
bool RunUntil(Done done, int timeoutMs) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

void RunFor(int ms) {
  RunUntil([] { return false; }, ms);
}

// Sends bytes and runs the server's event loop until the program confirmed
// by closing (true) or the sender gave up.
bool SendAndWait(const std::string& bytes) {
  std::future<Sent> sender = StartSender(bytes);
  RunUntil([&sender] { return Done(sender); }, 60000);
  return sender.get().confirmed;
}

// Takes every queued line now and then, as the one-second tick does.
class Tick {
 public:
  explicit Tick(int intervalMs) {
    timer_.setInterval(intervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      Lines now = Drain();
      taken.insert(taken.end(), now.begin(), now.end());
    });
    timer_.start();
  }
  Lines taken;

 private:
  QTimer timer_;
};

// The lines of taken that begin with stem, in order.
Lines Only(const Lines& taken, const std::string& stem) {
  Lines lines;
  for (const auto& line : taken) {
    if (line.rfind(stem, 0) == 0) lines.push_back(line);
  }
  return lines;
}

std::string SocketPath() {
  char path[128] = "";
  FeedSocketPath(path, sizeof path);
  return path;
}

}  // namespace

class FeedTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<TempDir>();
    runtime_ = dir_->File("run");
    mkdir(runtime_.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    QVERIFY(QueueInit());
  }
  void cleanup() {
    QueTerm();
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_CACHE_HOME");
    unsetenv("TMPDIR");
    dir_.reset();
  }

  void lineBufferRules_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("plain") << QByteArray("NMBR = 6135550123\n") << QStringList{"NMBR = 6135550123"};
    QTest::newRow("crlf") << QByteArray("NAME = A\r\nB\n") << QStringList{"NAME = A", "B"};
    QTest::newRow("lone cr kept") << QByteArray("A\rB\n") << QStringList{"A\rB"};
    QTest::newRow("empty lines") << QByteArray("\n\nX\n") << QStringList{"", "", "X"};
    QTest::newRow("up to nul") << QByteArray("ABC\0DEF\nG\n", 10) << QStringList{"ABC", "G"};
    QTest::newRow("last without lf") << QByteArray("A\nlast") << QStringList{"A", "last"};
    QTest::newRow("cut at 128")
        << (QByteArray(200, 'x') + "\nnext\n") << QStringList{QString(128, 'x'), "next"};
  }
  void lineBufferRules() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    // Byte by byte, all at once, and with every line refused once before it
    // is taken must agree: a line may be split anywhere, and a refused line
    // is offered again from where the buffer stopped.
    for (int mode = 0; mode < 3; mode++) {
      FeedLineBuffer buffer;
      FeedLineBufferReset(&buffer);
      Taker taker;
      taker.refuseEach = mode == 2;
      if (mode == 1) {
        for (char c : bytes) {
          while (FeedLineBufferPut(&buffer, &c, 1, Take(&taker)) == 0) {
          }
        }
      } else {
        size_t at = 0;
        int offers = 0;
        while (at < size_t(bytes.size()) && offers++ < 100) {
          at += FeedLineBufferPut(&buffer, bytes.constData() + at, bytes.size() - at, Take(&taker));
        }
        QCOMPARE(at, size_t(bytes.size()));
      }
      while (!FeedLineBufferFinish(&buffer, Take(&taker))) QCOMPARE(buffer.ended, 1);
      QStringList gotList;
      for (const auto& l : taker.lines) gotList << QString::fromLatin1(l.c_str());
      QCOMPARE(gotList, lines);
      QCOMPARE(taker.changed, 0);
    }
  }

  void linesReachTheQueue() {
    FeedServer server;
    QVERIFY(server.Start());
    std::string bytes = "DATE = 0321\nTIME = 1405\r\n\nNMBR = 6135550123";
    bytes += '\0';
    bytes += "junk\nNAME = SMITH JOHN";
    QVERIFY(SendAndWait(bytes));
    // The empty line is refused by the queue, as an empty text is.
    QCOMPARE(Drain(), (Lines{"DATE = 0321", "TIME = 1405", "NMBR = 6135550123", "NAME = SMITH JOHN"}));
    QTRY_COMPARE(server.OpenConnections(), 0);
  }

  void longLineKeepsItsFirst128() {
    FeedServer server;
    QVERIFY(server.Start());
    QVERIFY(SendAndWait(std::string(200, 'n') + "\n"));
    QCOMPARE(Drain(), (Lines{std::string(128, 'n')}));
  }

  void fullQueueHoldsTheRestBackUntilThereIsRoom() {
    FeedServer server;
    QVERIFY(server.Start());
    // More lines than the queue holds, in one write.
    std::future<Sent> sender = StartSender(Numbered("line ", 0, 40));
    QTRY_COMPARE(QueCount(), kQueueSlots);
    // Nothing is dropped and the sender is not told yet: the rest waits.
    RunFor(300);
    QCOMPARE(QueCount(), kQueueSlots);
    QCOMPARE(server.WaitingConnections(), 1);
    QVERIFY(!Done(sender));
    Tick tick(100);
    QVERIFY(RunUntil([&sender] { return Done(sender); }, 20000));
    QVERIFY(sender.get().confirmed);
    // Told once its last line was queued: by then every line is there.
    Lines taken = tick.taken;
    Lines rest = Drain();
    taken.insert(taken.end(), rest.begin(), rest.end());
    QCOMPARE(taken, NumberedLines("line ", 0, 40));
    QTRY_COMPARE(server.OpenConnections(), 0);
  }

  void aBlockWrittenAtOnceReachesTheQueueWhole() {
    FeedServer server;
    QVERIFY(server.Start());
    for (int i = 0; i < kQueueSlots - 2; i++) QVERIFY(QueAdd("RING"));
    const Lines block = {"DATE = 0321", "TIME = 1405", "NMBR = 6135550123", "NAME = SMITH JOHN"};
    std::string bytes;
    for (const auto& line : block) bytes += line + "\n";
    std::future<Sent> sender = StartSender(bytes);
    QTRY_COMPARE(server.WaitingConnections(), 1);
    RunFor(200);
    // Two of its lines would fit, but the tick would then find a call
    // without its name: none goes in until all do.
    QCOMPARE(QueCount(), kQueueSlots - 2);
    Drain();
    QVERIFY(RunUntil([&sender] { return Done(sender); }, 5000));
    QVERIFY(sender.get().confirmed);
    QCOMPARE(Drain(), block);
  }

  void waitingSendersTakeTurns() {
    FeedServer server;
    QVERIFY(server.Start());
    for (int i = 0; i < kQueueSlots; i++) QVERIFY(QueAdd("RING"));
    // A long flood first, then senders of a few lines each: none of these
    // waits until the flood is through.
    std::future<Sent> flood = StartSender(Numbered("FLOOD ", 0, 200));
    QTRY_COMPARE(server.WaitingConnections(), 1);
    std::vector<std::future<Sent>> small;
    for (int s = 0; s < 6; s++) {
      small.push_back(StartSender(Numbered("S" + std::to_string(s) + " ", 0, 4)));
    }
    QTRY_COMPARE(server.WaitingConnections(), 7);
    Tick tick(100);
    auto allDone = [&] {
      return Done(flood) &&
             std::all_of(small.begin(), small.end(), [](auto& f) { return Done(f); });
    };
    QVERIFY(RunUntil(allDone, 30000));
    QVERIFY(flood.get().confirmed);
    Lines taken = tick.taken;
    Lines rest = Drain();
    taken.insert(taken.end(), rest.begin(), rest.end());
    QCOMPARE(Only(taken, "FLOOD "), NumberedLines("FLOOD ", 0, 200));
    auto floodEnd = std::find(taken.begin(), taken.end(), std::string("FLOOD 199"));
    for (int s = 0; s < 6; s++) {
      QVERIFY(small[size_t(s)].get().confirmed);
      std::string stem = "S" + std::to_string(s) + " ";
      Lines expected = NumberedLines(stem, 0, 4);
      QCOMPARE(Only(taken, stem), expected);
      auto first = std::find(taken.begin(), taken.end(), expected.front());
      QVERIFY2(first < floodEnd, stem.c_str());
      QVERIFY2(std::equal(expected.begin(), expected.end(), first), stem.c_str());
    }
  }

  void aConnectionWaitingForRoomIsNotIdle() {
    FeedIdleLimits limits;
    limits.idleMs = 1500;
    limits.evictIdleMs = 500;
    FeedServer server(nullptr, limits);
    QVERIFY(server.Start());
    for (int i = 0; i < kQueueSlots; i++) QVERIFY(QueAdd("RING"));
    // As many waiting senders as connections are kept, and one more that
    // would have one of them closed for it if waiting were silence.
    std::vector<std::future<Sent>> senders;
    Lines expected;
    for (int s = 0; s <= kFeedMaxConnections; s++) {
      expected.push_back("WAIT " + std::to_string(s));
      senders.push_back(StartSender(expected.back() + "\n"));
      if (s == kFeedMaxConnections - 1) {
        QTRY_COMPARE(server.WaitingConnections(), kFeedMaxConnections);
      }
    }
    RunFor(2500);
    QCOMPARE(server.OpenConnections(), kFeedMaxConnections);
    for (auto& sender : senders) QVERIFY(!Done(sender));

    Tick tick(100);
    auto allDone = [&] {
      return std::all_of(senders.begin(), senders.end(), [](auto& f) { return Done(f); });
    };
    QVERIFY(RunUntil(allDone, 20000));
    for (auto& sender : senders) QVERIFY(sender.get().confirmed);
    Lines taken = tick.taken;
    Lines rest = Drain();
    taken.insert(taken.end(), rest.begin(), rest.end());
    taken = Only(taken, "WAIT ");
    std::sort(taken.begin(), taken.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(taken, expected);

    // A peer that says nothing is still closed when its silence is up.
    int silent = FeedConnect();
    QVERIFY(silent >= 0);
    QTRY_COMPARE(server.OpenConnections(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(server.OpenConnections(), 0, 5000);
    close(silent);
  }

  void unreadBytesAreNoSilence() {
    FeedIdleLimits limits;
    limits.idleMs = 300;
    FeedServer server(nullptr, limits);
    QElapsedTimer started;
    started.start();
    QVERIFY(server.Start());
    // The peers send their lines from a timer due just before the server's
    // idle check (a second after Start), and both run in one pass of the
    // event loop once the UI thread is free again, as after a tick that held
    // it: the bytes are there, but not read yet.
    std::vector<int> peers;
    Lines expected;
    QTimer sendLate;
    sendLate.setSingleShot(true);
    sendLate.setTimerType(Qt::PreciseTimer);
    connect(&sendLate, &QTimer::timeout, [&] {
      for (size_t i = 0; i < peers.size(); i++) {
        expected.push_back("HELD " + std::to_string(i));
        std::string line = expected.back() + "\n";
        FeedSendAll(peers[i], line.data(), line.size(), 1000);
        shutdown(peers[i], SHUT_WR);
      }
    });
    sendLate.start(800);
    for (int i = 0; i < 3; i++) {
      peers.push_back(FeedConnect());
      QVERIFY(peers.back() >= 0);
    }
    QVERIFY(RunUntil([&server] { return server.OpenConnections() == 3; }, 500));
    QVERIFY(started.elapsed() < 700);
    usleep(static_cast<useconds_t>((1400 - started.elapsed()) * 1000));
    QVERIFY(RunUntil([&server] { return server.OpenConnections() == 0; }, 5000));
    QCOMPARE(expected.size(), peers.size());
    // Each was read to its end and told so, none closed as silent.
    for (int fd : peers) {
      char byte;
      QCOMPARE(recv(fd, &byte, 1, MSG_DONTWAIT), ssize_t(0));
      close(fd);
    }
    Lines taken = Drain();
    std::sort(taken.begin(), taken.end());
    QCOMPARE(taken, expected);
  }

  void endingWhileALineWaitsTellsItsSender_data() {
    QTest::addColumn<int>("queued");
    QTest::addColumn<int>("lines");
    // Room for none of a few lines: none of them is read.
    QTest::newRow("not read") << kQueueSlots << 1;
    // Room for all but the last of many: its text is read, its LF is not.
    QTest::newRow("last one read") << 7 << 10;
  }
  void endingWhileALineWaitsTellsItsSender() {
    QFETCH(int, queued);
    QFETCH(int, lines);
    FeedServer server;
    QVERIFY(server.Start());
    for (int i = 0; i < queued; i++) QVERIFY(QueAdd("RING"));
    std::future<Sent> sender = StartSender(Numbered("NMBR = ", 0, lines));
    QTRY_COMPARE(server.WaitingConnections(), 1);
    QCOMPARE(QueCount(), kQueueSlots);
    RunFor(100);  // the sender has closed its side and waits
    server.Stop();
    QVERIFY(RunUntil([&sender] { return Done(sender); }, 5000));
    Sent sent = sender.get();
    QVERIFY(!sent.confirmed);
    QCOMPARE(sent.error, unsigned(ECONNRESET));
  }

  void readTakesOnlyWhatThereIsRoomFor() {
    int pair[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    auto put = [&pair](const std::string& bytes) {
      return write(pair[1], bytes.data(), bytes.size()) == ssize_t(bytes.size());
    };
    FeedLineBuffer buffer;
    FeedLineBufferReset(&buffer);
    Taker taker;

    // A few lines wait until all of them fit, and stay in the socket.
    std::string block = "DATE = 0321\nTIME = 1405\nNMBR = 6135550123\nNAME = SMITH JOHN\n";
    QVERIFY(put(block));
    QCOMPARE(FeedReadSome(pair[0], &buffer, 3, Take(&taker)), FEED_READ_WAIT);
    QCOMPARE(Unread(pair[0]), int(block.size()));
    QVERIFY(taker.lines.empty());
    QCOMPARE(FeedReadSome(pair[0], &buffer, 4, Take(&taker)), FEED_READ_OPEN);
    QCOMPARE(taker.lines.size(), size_t(4));
    QCOMPARE(Unread(pair[0]), 0);

    // More lines than that take what fits: the refused line keeps its text
    // in the buffer, its LF and everything after it stay in the socket.
    taker.lines.clear();
    std::string many = Numbered("L", 10, 30);  // "L10\n" ... "L29\n"
    QVERIFY(put(many));
    taker.room = 5;
    QCOMPARE(FeedReadSome(pair[0], &buffer, 5, Take(&taker)), FEED_READ_WAIT);
    QCOMPARE(taker.lines, NumberedLines("L", 10, 15));
    QCOMPARE(Unread(pair[0]), int(many.size()) - 5 * 4 - 3);
    QCOMPARE(std::string(buffer.text, size_t(buffer.length)), std::string("L15"));
    taker.room = -1;
    QCOMPARE(FeedReadSome(pair[0], &buffer, kQueueSlots, Take(&taker)), FEED_READ_OPEN);
    QCOMPARE(taker.lines, NumberedLines("L", 10, 30));

    // A last line without LF waits for room after the peer has closed.
    taker.lines.clear();
    QVERIFY(put("LAST"));
    close(pair[1]);
    taker.room = 0;
    QCOMPARE(FeedReadSome(pair[0], &buffer, 0, Take(&taker)), FEED_READ_WAIT);
    QCOMPARE(FeedReadSome(pair[0], &buffer, 0, Take(&taker)), FEED_READ_WAIT);
    taker.room = 1;
    QCOMPARE(FeedReadSome(pair[0], &buffer, 1, Take(&taker)), FEED_READ_ENDED);
    QCOMPARE(taker.lines, Lines{"LAST"});
    close(pair[0]);
  }

  void oneReadTakesABoundedChunk() {
    int pair[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    std::string bytes(3 * kFeedReadChunk, 'A');
    QCOMPARE(write(pair[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    FeedLineBuffer buffer;
    FeedLineBufferReset(&buffer);
    Lines got;
    QCOMPARE(FeedReadSome(pair[0], &buffer, kQueueSlots, Collect(&got)), FEED_READ_OPEN);
    QCOMPARE(Unread(pair[0]), 2 * kFeedReadChunk);
    QVERIFY(buffer.length <= kFeedLineKept);
    close(pair[1]);
    while (FeedReadSome(pair[0], &buffer, kQueueSlots, Collect(&got)) == FEED_READ_OPEN) {
    }
    QCOMPARE(got, (Lines{std::string(128, 'A')}));
    close(pair[0]);
  }

  void megabytesWithoutALineEndStayBounded() {
    FeedServer server;
    QVERIFY(server.Start());
    // The UI thread keeps running its timers while the flood comes in.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    connect(&timer, &QTimer::timeout, [&ticks] { ticks++; });
    timer.start();
    QVERIFY(SendAndWait(std::string(8 << 20, 'Z') + "\nNMBR = 1\n"));
    QVERIFY(ticks > 0);
    QCOMPARE(Drain(), (Lines{std::string(128, 'Z'), "NMBR = 1"}));
  }

  void crowdOfIdleConnectionsIsBounded() {
    FeedServer server;
    QVERIFY(server.Start());
    std::vector<int> idle;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", SocketPath().c_str());
    for (int i = 0; i < 100; i++) {
      int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      idle.push_back(fd);
      QCoreApplication::processEvents();
    }
    QTRY_VERIFY(server.OpenConnections() > 0);
    QVERIFY(server.OpenConnections() <= kFeedMaxConnections);
    // A real sender still gets through.
    QVERIFY(SendAndWait("NMBR = 6135550123\n"));
    QCOMPARE(Drain(), (Lines{"NMBR = 6135550123"}));
    for (int fd : idle) close(fd);
  }

  void peerOfAnotherUserIsRefused() {
    if (geteuid() != 0) QSKIP("needs root to act as another user");
    FeedServer server;
    QVERIFY(server.Start());
    // Let the other user reach the socket, so only the credential check stands.
    chmod(dir_->path().c_str(), 0755);
    chmod(runtime_.c_str(), 0755);
    chmod(SocketPath().c_str(), 0777);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", SocketPath().c_str());
    pid_t child = fork();
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      // A plain socket, as an intruder would use (vexor-send would not talk
      // to another user's program in the first place).
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        _exit(4);
      }
      const char line[] = "NMBR = 6135550123\n";
      FeedSendAll(fd, line, sizeof line - 1, 2000);
      FeedAwaitClose(fd, 5000);
      _exit(0);
    }
    QVERIFY(child > 0);
    int status = 0;
    QElapsedTimer waited;
    waited.start();
    while (waitpid(child, &status, WNOHANG) == 0 && waited.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);  // it did connect...
    QCoreApplication::processEvents();
    QCOMPARE(QueCount(), 0);  // ...and nothing of it was queued
    QCOMPARE(server.OpenConnections(), 0);
  }

  void socketIsOnlyForItsUser() {
    FeedServer server;
    QVERIFY(server.Start());
    struct stat st;
    QCOMPARE(lstat(SocketPath().c_str(), &st), 0);
    QVERIFY(S_ISSOCK(st.st_mode));
    QCOMPARE(int(st.st_mode & 077), 0);
    server.Stop();
    QVERIFY(lstat(SocketPath().c_str(), &st) != 0);  // removed at the end
  }

  void staleSocketIsReplacedOtherFilesAreNot() {
    // A socket left by a crashed run: nobody listens, it is replaced.
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", SocketPath().c_str());
    QCOMPARE(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);
    {
      FeedServer server;
      QVERIFY(server.Start());
      QVERIFY(SendAndWait("RING\n"));
      QCOMPARE(Drain(), (Lines{"RING"}));
    }
    // A plain file there is not ours to remove.
    WriteFileBytes(SocketPath(), "keep me");
    FeedServer server;
    QVERIFY(!server.Start());
    QCOMPARE(ReadFileBytes(SocketPath()), std::string("keep me"));
  }

  void fallbackFolderWithoutRuntimeDir() {
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_CACHE_HOME", dir_->File("cache").c_str(), 1);
    std::string folder = dir_->File("cache/vexor");
    QCOMPARE(SocketPath(), folder + "/vexor.sock");
    {
      FeedServer server;
      QVERIFY(server.Start());
      struct stat st;
      QCOMPARE(lstat(folder.c_str(), &st), 0);
      QCOMPARE(int(st.st_mode & 0777), 0700);
      QVERIFY(SendAndWait("RING\n"));
      QCOMPARE(Drain(), (Lines{"RING"}));
    }
    // A folder others may enter is refused.
    chmod(folder.c_str(), 0755);
    FeedServer server;
    QVERIFY(!server.Start());
    QCOMPARE(PlatLastError(), unsigned(EACCES));
  }

  void nobodyListening() {
    QCOMPARE(FeedConnect(), -1);
    QCOMPARE(PlatLastError(), unsigned(ENOENT));
  }

 private:
  std::unique_ptr<TempDir> dir_;
  std::string runtime_;
};

QTEST_MAIN(FeedTest)
#include "test_feed.moc"
