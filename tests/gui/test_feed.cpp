// The feed socket, the stand-in for text messages from other processes:
// lines to the queue by the rules of a copied text (up to the first NUL,
// empty ignored, 128 kept, dropped when the queue is full), the bounds that keep a hostile peer from growing memory or holding the UI
// thread, peers of another user refused, and where the socket lives.
#include <QCoreApplication>
#include <QtTest>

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

void Collect(const char* line, void* context) { static_cast<Lines*>(context)->push_back(line); }

Lines Drain() {
  Lines lines;
  char buffer[kQueueLineMax + 1];
  while (QueGet(buffer)) lines.push_back(buffer);
  return lines;
}

// Sends bytes as vexor-send does, on a thread, while this thread runs the
// server's event loop. True when the program confirmed by closing.
bool SendAndWait(const std::string& bytes) {
  auto sent = std::async(std::launch::async, [bytes] {
    int fd = FeedConnect();
    if (fd < 0) return false;
    bool ok = FeedSendAll(fd, bytes.data(), bytes.size(), 10000) && FeedAwaitClose(fd, 10000);
    close(fd);
    return ok;
  });
  while (sent.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return sent.get();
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
    // Byte by byte and all at once must agree: a line may be split anywhere.
    for (bool byByte : {false, true}) {
      FeedLineBuffer buffer;
      FeedLineBufferReset(&buffer);
      Lines got;
      if (byByte) {
        for (char c : bytes) FeedLineBufferPut(&buffer, &c, 1, Collect, &got);
      } else {
        FeedLineBufferPut(&buffer, bytes.constData(), bytes.size(), Collect, &got);
      }
      FeedLineBufferFinish(&buffer, Collect, &got);
      QStringList gotList;
      for (const auto& l : got) gotList << QString::fromLatin1(l.c_str());
      QCOMPARE(gotList, lines);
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

  void fullQueueDropsTheRest() {
    FeedServer server;
    QVERIFY(server.Start());
    std::string bytes;
    for (int i = 0; i < 20; i++) bytes += "line " + std::to_string(i) + "\n";
    QVERIFY(SendAndWait(bytes));
    Lines lines = Drain();
    QCOMPARE(lines.size(), size_t(kQueueSlots));
    QCOMPARE(lines.front(), std::string("line 0"));
    QCOMPARE(lines.back(), std::string("line 15"));
  }

  void oneReadTakesABoundedChunk() {
    int pair[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    std::string bytes(3 * kFeedReadChunk, 'A');
    QCOMPARE(write(pair[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    FeedLineBuffer buffer;
    FeedLineBufferReset(&buffer);
    Lines got;
    QCOMPARE(FeedReadSome(pair[0], &buffer, Collect, &got), FEED_READ_OPEN);
    int left = 0;
    ioctl(pair[0], FIONREAD, &left);
    QCOMPARE(left, 2 * kFeedReadChunk);
    QVERIFY(buffer.length <= kFeedLineKept);
    close(pair[1]);
    while (FeedReadSome(pair[0], &buffer, Collect, &got) == FEED_READ_OPEN) {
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
    pid_t child = fork();
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      int fd = FeedConnect();
      if (fd < 0) _exit(4);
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
    setenv("TMPDIR", dir_->path().c_str(), 1);
    std::string folder = dir_->File("vexor-" + std::to_string(geteuid()));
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
