#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/app_context.h"
#include "modem/line_queue.h"
#include "modem/modem.h"
#include "modem/serial_port.h"
#include "modem/serial_trace.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/readiness.h"
#include "platform/serial.h"
#include "platform/syscalls.h"
#include "support/modemsim_fixture.h"
#include "support/serial_link_fixture.h"
#include "support/temp_dir.h"

namespace {

class SerialPort : public SerialLinkTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SerialLinkTest::SetUp());
    ASSERT_TRUE(pty.Ok());
    MapComPorts({{3, pty.Device()}});
  }
  void OpenAndStart() {
    ASSERT_EQ(OpenSerialPort(&session.app, 3), 1);
    StartRxThread(&session.app);
  }
  int Traced() const { return (session.app.traceWrite - session.app.traceRead + 256) % 256; }
  // Waits until the receive thread has taken count bytes (at most 255).
  bool WaitTraced(int count) const {
    long long deadline = PlatMonotonicMs() + 5000;
    while (Traced() < count) {
      if (PlatMonotonicMs() > deadline) return false;
      PlatSleepMs(5);
    }
    return true;
  }
  bool WaitThreadEnded() const {
    long long deadline = PlatMonotonicMs() + 5000;
    while (session.app.rxThread.load() != nullptr) {
      if (PlatMonotonicMs() > deadline) return false;
      PlatSleepMs(5);
    }
    return true;
  }
  PtyPair pty;
};

TEST(SerialDevicePathTest, EnvironmentFirstThenTheDefaultTable) {
  char path[64];
  // Variables inherited from the shell would take precedence over the default table and change the
  // expected paths.
  for (int n = 1; n <= 12; n++) unsetenv(("VEXOR_COM" + std::to_string(n)).c_str());
  struct Case {
    int port;
    const char* path;  // nullptr: no device
  } defaults[] = {{1, "/dev/ttyS0"},   {4, "/dev/ttyS3"},   {5, "/dev/ttyACM0"},
                  {7, "/dev/ttyACM2"}, {8, "/dev/ttyUSB0"}, {10, "/dev/ttyUSB2"},
                  {11, nullptr},       {0, nullptr},        {-1, nullptr}};
  for (const Case& c : defaults) {
    // A port without a device must also leave an empty string in path, not the result of the
    // previous row.
    EXPECT_EQ(SerialDevicePath(c.port, path, sizeof path), c.path ? 1 : 0) << c.port;
    EXPECT_STREQ(path, c.path ? c.path : "") << c.port;
  }

  setenv("VEXOR_COM3", "/tmp/modem-three", 1);
  setenv("VEXOR_COM4", "", 1);  // set but empty: no device at all
  setenv("VEXOR_COM12", "/tmp/modem-twelve", 1);
  EXPECT_EQ(SerialDevicePath(3, path, sizeof path), 1);
  EXPECT_STREQ(path, "/tmp/modem-three");
  EXPECT_EQ(SerialDevicePath(4, path, sizeof path), 0);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(SerialDevicePath(12, path, sizeof path), 1);
  EXPECT_STREQ(path, "/tmp/modem-twelve");

  char tiny[8];  // a path that does not fit is no path
  // "/tmp/modem-three" needs 17 bytes with its terminator and tiny has 8. The error code tells
  // this case from COM4 below, where no device is configured at all.
  EXPECT_EQ(SerialDevicePath(3, tiny, sizeof tiny), 0);
  EXPECT_STREQ(tiny, "");
  EXPECT_EQ(PlatLastError(), static_cast<unsigned>(ENAMETOOLONG));
  EXPECT_EQ(SerialDevicePath(4, path, sizeof path), 0);
  EXPECT_EQ(PlatLastError(), static_cast<unsigned>(ENOENT));

  // Long values are taken whole or not at all, never cut to another name.
  std::string longPath = "/tmp/" + std::string(300, 'p');
  setenv("VEXOR_COM5", longPath.c_str(), 1);
  // The buffer is larger than both values, 305 and 5005 characters, so the refusal of the second
  // one comes from a limit on the path itself and not from lack of room.
  std::vector<char> roomy(8192);
  EXPECT_EQ(SerialDevicePath(5, roomy.data(), roomy.size()), 1);
  EXPECT_EQ(std::string(roomy.data()), longPath);
  std::string tooLong = "/tmp/" + std::string(5000, 'p');
  setenv("VEXOR_COM5", tooLong.c_str(), 1);
  EXPECT_EQ(SerialDevicePath(5, roomy.data(), roomy.size()), 0);
  EXPECT_STREQ(roomy.data(), "");
  EXPECT_EQ(PlatLastError(), static_cast<unsigned>(ENAMETOOLONG));
}

TEST_F(SerialPort, ADeviceOnALongPathOpensAndOneTooLongIsNamedSo) {
  std::string folder = dir.path();
  for (char c : {'d', 'e', 'f'}) {
    folder += "/" + std::string(100, c);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  }
  std::string link = folder + "/modem";
  ASSERT_GT(link.size(), 300u);
  ASSERT_EQ(symlink(pty.Device().c_str(), link.c_str()), 0);
  MapComPorts({{5, link}, {6, "/tmp/" + std::string(5000, 'p')}});
  EXPECT_EQ(OpenSerialPort(&session.app, 5), 1);
  CloseSerialPort(&session.app);
  EXPECT_EQ(OpenSerialPort(&session.app, 6), 0);
  EXPECT_EQ(Log(), std::vector<std::string>{
                       "OpenSerialPort: CreateFile failed for COM6, return code " +
                       std::to_string(ENAMETOOLONG)});
}

TEST_F(SerialPort, OpenSetsTheLineUpAndHoldsItExclusively) {
  pty.Send("stale bytes from before the open");
  PlatSleepMs(50);
  ASSERT_EQ(OpenSerialPort(&session.app, 3), 1);
  EXPECT_NE(session.app.port, nullptr);
  EXPECT_NE(session.app.rxThread.load(), nullptr);
  EXPECT_EQ(session.app.comPort, 3);
  EXPECT_EQ(session.app.rxStop, 0);

  struct termios t;
  ASSERT_EQ(tcgetattr(pty.Hold(), &t), 0);
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_cc[VMIN], 1);

  // A second open of the same device, by anyone, fails as busy.
  PlatSerial* again = PlatSerialOpen(pty.Device().c_str());
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(errno, EBUSY);
  if (again) PlatSerialClose(again);

  StartRxThread(&session.app);
  pty.Send("OK\r");
  ASSERT_TRUE(WaitTraced(3));
  EXPECT_EQ(Queued(), std::vector<std::string>{"OK"}) << "the purge dropped the stale bytes";
  EXPECT_TRUE(Log().empty());
}

// A device released as someone else's gets back the modes it had before the
// open; one closed as ours keeps the line set-up.
TEST_F(SerialPort, ReleaseGivesTheDeviceBackItsModesAndCloseDoesNot) {
  // Modes of a terminal someone types into: cooked, echoing, at 38400 baud.
  struct termios before;
  ASSERT_EQ(tcgetattr(pty.Hold(), &before), 0);
  before.c_lflag |= ICANON | ECHO | ISIG;
  before.c_iflag |= ICRNL;
  before.c_oflag |= OPOST;
  cfsetispeed(&before, B38400);
  cfsetospeed(&before, B38400);
  ASSERT_EQ(tcsetattr(pty.Hold(), TCSANOW, &before), 0);
  ASSERT_EQ(tcgetattr(pty.Hold(), &before), 0);
  struct termios now;

  OpenAndStart();
  CloseSerialPort(&session.app);
  ASSERT_EQ(tcgetattr(pty.Hold(), &now), 0);
  EXPECT_FALSE(PtyPair::SameModes(before, now));

  ASSERT_EQ(tcsetattr(pty.Hold(), TCSANOW, &before), 0);
  OpenAndStart();
  ReleaseSerialPort(&session.app);
  ASSERT_EQ(tcgetattr(pty.Hold(), &now), 0);
  EXPECT_TRUE(PtyPair::SameModes(before, now));
  EXPECT_EQ(session.app.port, nullptr);
  EXPECT_TRUE(Log().empty());
}

// Where a port's path leads: the node, whether it is a pseudo-terminal, and
// the link on the way, which is news once made again even to the same node.
TEST_F(SerialPort, APathLeadsToItsNodeAndALinkMadeAgainIsNew) {
  struct stat info;
  ASSERT_EQ(stat(pty.Device().c_str(), &info), 0);
  PlatSerialNode direct;
  ASSERT_EQ(SerialPortNode(3, &direct), 1);
  EXPECT_EQ(direct.device, static_cast<unsigned long long>(info.st_dev));
  EXPECT_EQ(direct.inode, static_cast<unsigned long long>(info.st_ino));
  EXPECT_EQ(direct.pseudoTerminal, 1);
  EXPECT_EQ(direct.viaLink, 0);

  std::string link = dir.File("modem");
  ASSERT_EQ(symlink(pty.Device().c_str(), link.c_str()), 0);
  MapComPorts({{3, link}});
  PlatSerialNode first;
  ASSERT_EQ(SerialPortNode(3, &first), 1);
  EXPECT_EQ(first.inode, direct.inode);
  EXPECT_EQ(first.viaLink, 1);
  OpenAndStart();
  PlatSerialNode opened;
  ASSERT_EQ(PlatSerialOpenedNode(session.app.port, &opened), 1);
  EXPECT_EQ(opened.inode, first.inode);
  EXPECT_EQ(opened.linkInode, first.linkInode);
  EXPECT_EQ(opened.linkChangedNs, first.linkChangedNs);
  CloseSerialPort(&session.app);

  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(symlink(pty.Device().c_str(), link.c_str()), 0);
  PlatSerialNode again;
  ASSERT_EQ(SerialPortNode(3, &again), 1);
  EXPECT_EQ(again.inode, first.inode);
  EXPECT_TRUE(again.linkInode != first.linkInode || again.linkChangedNs != first.linkChangedNs);

  ASSERT_EQ(unlink(link.c_str()), 0);
  EXPECT_EQ(SerialPortNode(3, &again), 0);
  std::string file = dir.File("plain");
  WriteFileBytes(file, "");
  MapComPorts({{3, file}});
  ASSERT_EQ(SerialPortNode(3, &again), 1);
  EXPECT_EQ(again.pseudoTerminal, 0);
}

// Mimics a failing system call, which returns -1 and leaves the reason in errno.
int FailWith(int code) {
  errno = code;
  return -1;
}
int FailingTcsetattr(int, int, const struct termios*) { return FailWith(EIO); }
int FailingTcflush(int, int) { return FailWith(EIO); }
int ModemLinesFail(int fd, unsigned long request, void* argument) {
  // Fails only the request that raises the modem control lines and passes others to the real
  // ioctl. EIO here makes the open fail, while EINVAL, as in NoModemLines, is accepted as a device
  // without such lines.
  if (request == TIOCMBIS) return FailWith(EIO);
  return ::ioctl(fd, request, argument);
}
int NoModemLines(int fd, unsigned long request, void* argument) {
  if (request == TIOCMBIS) return FailWith(EINVAL);
  return ::ioctl(fd, request, argument);
}
// pthread_create returns its error number instead of setting errno, so this does the same.
int FailingCreate(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

TEST_F(SerialPort, EachFailingStepOfTheOpenIsNamedAndLeavesNothingOpen) {
  std::string plainFile = dir.File("not-a-terminal");
  WriteFileBytes(plainFile, "x");
  PtyPair other;
  int busy = open(other.Device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(flock(busy, LOCK_EX | LOCK_NB), 0);  // another program holds COM7

  MapComPorts({{1, dir.File("missing")}, {2, plainFile}, {3, pty.Device()}, {7, other.Device()}});
  int fdsBefore = CountOpenFds();
  int threadsBefore = CountThreads();

  EXPECT_EQ(OpenSerialPort(&session.app, 1), 0);
  EXPECT_EQ(OpenSerialPort(&session.app, 2), 0);
  EXPECT_EQ(OpenSerialPort(&session.app, 4), 0);  // mapped to nothing
  EXPECT_EQ(OpenSerialPort(&session.app, 7), 0);
  PlatSys().tcsetattr = FailingTcsetattr;
  EXPECT_EQ(OpenSerialPort(&session.app, 3), 0);
  PlatSysReset();
  PlatSys().ioctl = ModemLinesFail;
  EXPECT_EQ(OpenSerialPort(&session.app, 3), 0);
  PlatSysReset();
  PlatSys().pthread_create = FailingCreate;
  EXPECT_EQ(OpenSerialPort(&session.app, 3), 0);
  PlatSysReset();

  EXPECT_EQ(session.app.port, nullptr);
  EXPECT_EQ(session.app.rxThread.load(), nullptr);
  EXPECT_EQ(session.app.comPort, 0) << "only a successful open stores the port";
  EXPECT_EQ(CountOpenFds(), fdsBefore);
  EXPECT_EQ(CountThreads(), threadsBefore);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "OpenSerialPort: CreateFile failed for COM1, return code 2",
                       "OpenSerialPort: GetCommState failed for COM2, return code 25",
                       "OpenSerialPort: CreateFile failed for COM4, return code 2",
                       "OpenSerialPort: CreateFile failed for COM7, return code 16",
                       "OpenSerialPort: SetCommState failed for COM3, return code 5",
                       "OpenSerialPort: SetCommState failed for COM3, return code 5",
                       "OpenSerialPort: CreateThread failed, return code 11",
                   }));
  close(busy);
}

TEST_F(SerialPort, ModemLinesMissingIsFineAndAFailedPurgeOnlyLogs) {
  PlatSys().ioctl = NoModemLines;
  PlatSys().tcflush = FailingTcflush;
  ASSERT_EQ(OpenSerialPort(&session.app, 3), 1);
  EXPECT_EQ(Log(), std::vector<std::string>{"OpenSerialPort: PurgeComm failed for COM3, return code 5"});
}

TEST_F(SerialPort, LinesAreCutAtCrOrLfAndAt128Characters) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", "OK\r\n", {"OK"}},
      {"empty lines and lone LF", "\r\n\r\nA\n\nB\r", {"A", "B"}},
      {"exactly 128 then CR", std::string(128, 'm') + "\r", {std::string(128, 'm')}},
      {"130 without an end", std::string(127, 'a') + "XYZ\r",
       {std::string(127, 'a') + "X", "YZ"}},
      {"NUL inside", std::string("AB\0CD\r", 6), {"AB"}},
  };
  OpenAndStart();
  for (const Case& c : cases) {
    TraceFlush(&session.app);  // empties the ring, so Traced counts this case alone
    pty.Send(c.bytes);
    ASSERT_TRUE(WaitTraced(static_cast<int>(c.bytes.size()))) << c.name;
    PlatSleepMs(20);
    EXPECT_EQ(Queued(), c.lines) << c.name;
  }
}

// A burst longer than one read is taken read after read: a line that
// straddles two reads comes out whole, and the trace holds the burst's last
// 255 bytes in their order.
TEST_F(SerialPort, ABurstLongerThanOneReadKeepsItsLinesAndItsTrace) {
  std::string burst;
  for (int i = 0; i < 2045; i++) burst += "\r\n";  // 4090 bytes, no line
  burst += "SPLIT LINE\r\n";                       // across the 4096th byte
  for (int i = 0; i < 500; i++) burst += i % 2 ? "\r" : "\n";
  burst += "LAST LINE\r\n";
  OpenAndStart();
  TraceFlush(&session.app);
  pty.Send(burst);
  for (int waited = 0; QueCount() < 2 && waited < 5000; waited += 5) PlatSleepMs(5);
  EXPECT_EQ(Queued(), (std::vector<std::string>{"SPLIT LINE", "LAST LINE"}));
  CloseSerialPort(&session.app);
  std::vector<std::string> before = Log();
  TraceFlush(&session.app);
  std::vector<std::string> dump = Log();
  dump.erase(dump.begin(), dump.begin() + static_cast<long>(before.size()));
  std::string tail = burst.substr(burst.size() - 255);
  std::vector<std::string> expected;
  for (size_t at = 0; at < tail.size(); at += 16) {
    std::string line = "TraceTableDump: Rx = ";
    for (char c : tail.substr(at, 16)) {
      char form[8];
      std::snprintf(form, sizeof form, c >= 0x20 && c <= 0x7E ? "%c" : "x'%02X'", c);
      line += form;
    }
    expected.push_back(line);
  }
  EXPECT_EQ(dump, expected);
}

TEST_F(SerialPort, The129thByteQueuesTheFirst128AtOnce) {
  OpenAndStart();
  pty.Send(std::string(128, 'q'));
  ASSERT_TRUE(WaitTraced(128));
  PlatSleepMs(20);
  // A full buffer of 128 characters is not a finished line yet. If the CR came next, the line
  // would be queued once and whole.
  EXPECT_EQ(QueCount(), 0);
  pty.Send("r");
  ASSERT_TRUE(WaitTraced(129));
  PlatSleepMs(20);
  EXPECT_EQ(Queued(), std::vector<std::string>{std::string(128, 'q')});
  pty.Send("\r");
  // The ring is not flushed in this test, so the expected counts add up: 128, 129, 130.
  ASSERT_TRUE(WaitTraced(130));
  PlatSleepMs(20);
  EXPECT_EQ(Queued(), std::vector<std::string>{"r"});
}

TEST_F(SerialPort, APartLineSurvivesTheCloseAndBeginsTheNextLine) {
  OpenAndStart();
  pty.Send("PART");
  ASSERT_TRUE(WaitTraced(4));
  CloseSerialPort(&session.app);
  OpenAndStart();
  pty.Send("IAL\r");
  ASSERT_TRUE(WaitTraced(8));
  PlatSleepMs(20);
  EXPECT_EQ(Queued(), std::vector<std::string>{"PARTIAL"});
}

TEST_F(SerialPort, EveryByteIsTracedBothWays) {
  OpenAndStart();
  EXPECT_EQ(CommSendData("AT\r", 3, &session.app, "ModemCmdRsp"), 0);
  EXPECT_EQ(pty.Receive(), "AT\r");
  pty.Send("\r\nOK\r\n");
  ASSERT_TRUE(WaitTraced(9));
  CloseSerialPort(&session.app);
  TraceFlush(&session.app);
  EXPECT_EQ(Log(), (std::vector<std::string>{"TraceTableDump: Tx = ATx'0D'",
                                             "TraceTableDump: Rx = x'0D'x'0A'OKx'0D'x'0A'"}));
}

TEST_F(SerialPort, SendingNothingOrWithoutAPort) {
  EXPECT_EQ(CommSendData("AT\r", 3, &session.app, "ModemCommand"), 1);
  OpenAndStart();
  EXPECT_EQ(CommSendData("AT\r", 0, &session.app, "ModemCommand"), 0);
  EXPECT_EQ(pty.Receive(200), "");
  EXPECT_EQ(Traced(), 0);
  CloseSerialPort(&session.app);
  EXPECT_EQ(CommSendData("ATH0\r", 5, &session.app, "ModemCmdRsp"), 1);
  EXPECT_EQ(Traced(), 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "ModemCommand: CommSendData: WriteFile failed, handle 0, return code 9, "
                       "bytes requested 3",
                       "ModemCmdRsp: CommSendData: WriteFile failed, handle 0, return code 9, "
                       "bytes requested 5",
                   }));
}

// The port's descriptor, for the fakes below: the program log and the
// events are written and read through the same entries and must not fail.
std::atomic<int> gPortFd{-1};
bool IsThePort(int fd) { return fd == gPortFd.load(); }
int PortFd(const Session& session) { return static_cast<int>(PlatSerialHandle(session.app.port)); }

ssize_t FailingWrite(int fd, const void* buf, size_t count) {
  if (!IsThePort(fd)) return ::write(fd, buf, count);
  errno = EIO;
  return -1;
}
std::atomic<int> gWrites{0};
ssize_t BreaksAfterTwoBytes(int fd, const void* buf, size_t count) {
  if (!IsThePort(fd)) return ::write(fd, buf, count);
  if (gWrites++ == 0) return ::write(fd, buf, count < 2 ? count : 2);
  errno = EIO;
  return -1;
}

TEST_F(SerialPort, FailedWritesAreReportedAndNotTraced) {
  OpenAndStart();
  unsigned handle = PlatSerialHandle(session.app.port);
  gPortFd = PortFd(session);
  PlatSys().write = FailingWrite;
  EXPECT_EQ(CommSendData("AT\r", 3, &session.app, "ModemCmdRsp"), 1);
  PlatSys().write = BreaksAfterTwoBytes;
  EXPECT_EQ(CommSendData("ATH1\r", 5, &session.app, "ModemCommand"), 1);
  PlatSysReset();
  EXPECT_EQ(Traced(), 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "ModemCmdRsp: CommSendData: WriteFile failed, handle " +
                           std::to_string(handle) + ", return code 5, bytes requested 3",
                       "CommSendData: GetOverlappedResult rc 5",
                   }));
}

// What the port had taken when the writing thread gave the processor away.
std::atomic<int> gPortBytes{0};
std::vector<int> gYieldedAt;  // the test thread's only
ssize_t CountingWrite(int fd, const void* buf, size_t count) {
  ssize_t n = ::write(fd, buf, count);
  if (IsThePort(fd) && n > 0) gPortBytes += static_cast<int>(n);
  return n;
}
int RecordingYield() {
  gYieldedAt.push_back(gPortBytes.load());
  return 0;
}

// A software modem's pseudo-terminal is fed by a kernel worker that the write
// wakes; the writer gives way once its command is out, and not before.
TEST_F(SerialPort, AWholeCommandGivesTheProcessorWayAndAFailedOneDoesNot) {
  OpenAndStart();
  gPortFd = PortFd(session);
  gPortBytes = 0;
  gYieldedAt.clear();
  PlatSys().write = CountingWrite;
  PlatSys().sched_yield = RecordingYield;
  EXPECT_EQ(CommSendData("ATH1\r", 5, &session.app, "ModemCommand"), 0);
  EXPECT_EQ(gYieldedAt, std::vector<int>{5});
  PlatSys().write = FailingWrite;
  EXPECT_EQ(CommSendData("ATH0\r", 5, &session.app, "ModemCmdRsp"), 1);
  PlatSysReset();
  EXPECT_EQ(gYieldedAt, std::vector<int>{5});
  EXPECT_EQ(pty.Receive(), "ATH1\r");
}

TEST_F(SerialPort, AWriteThatTimesOutIsCancelled) {
  // Nobody reads the other end: the device's buffers fill and the write
  // cannot finish within its 5 s.
  OpenAndStart();
  std::string flood(4 << 20, 'F');
  long long started = PlatMonotonicMs();
  EXPECT_EQ(
      CommSendData(flood.data(), static_cast<uint32_t>(flood.size()), &session.app, "ModemCmdRsp"),
      1);
  EXPECT_GE(PlatMonotonicMs() - started, 4990);
  EXPECT_EQ(Log(), std::vector<std::string>{"ModemCmdRsp: CommSendData: WaitForSingleObject rc WAIT_TIMEOUT"});
  EXPECT_EQ(Traced(), 0);
  // What was still waiting in the output was discarded before the return.
  // Only what the other end had already taken into its own read buffer (at
  // most 4096 bytes on a pseudo-terminal) is still there, like bytes already
  // on the wire; without the discard some 12 kB more would trail out.
  std::string left = pty.Receive(200);
  EXPECT_LE(left.size(), 4096u);
  EXPECT_EQ(CommSendData("AT\r", 3, &session.app, "ModemCmdRsp"), 0);
  EXPECT_EQ(pty.Receive(), "AT\r");
}

ssize_t FailingRead(int fd, void* buf, size_t count) {
  if (!IsThePort(fd)) return ::read(fd, buf, count);
  errno = EIO;
  return -1;
}

TEST_F(SerialPort, AFailedReadEndsTheThreadAndRefusesLaterSends) {
  ASSERT_EQ(OpenSerialPort(&session.app, 3), 1);
  gPortFd = PortFd(session);
  PlatSys().read = FailingRead;  // before the thread runs
  StartRxThread(&session.app);
  pty.Send("X");
  ASSERT_TRUE(WaitThreadEnded());
  EXPECT_EQ(session.app.rxFailed, 1);
  EXPECT_EQ(session.app.rxEndError, EIO);
  EXPECT_EQ(CommSendData("AT\r", 3, &session.app, "ModemCmdRsp"), 1);
  CloseSerialPort(&session.app);
  PlatSysReset();

  // The refusal belongs to the port that failed: a port opened again (the
  // reconnect does) sends.
  OpenAndStart();
  EXPECT_EQ(session.app.rxFailed, 0);
  EXPECT_EQ(CommSendData("AT\r", 3, &session.app, "ModemCmdRsp"), 0);
  EXPECT_EQ(pty.Receive(), "AT\r");
  EXPECT_EQ(Log(), std::vector<std::string>{"CommRxDataThread: ReadFile failed, return code 5"});
}

TEST_F(SerialPort, AVanishedDeviceEndsTheThreadLikeAFailedRead) {
  OpenAndStart();
  pty.Send("RI");
  ASSERT_TRUE(WaitTraced(2));
  pty.Vanish();  // a USB modem unplugged
  ASSERT_TRUE(WaitThreadEnded());
  EXPECT_EQ(session.app.rxEndError, EIO);
  EXPECT_EQ(session.app.rxFailed, 1);
  EXPECT_EQ(ModemCommand(&session.app, "ATH1"), 0);
  int fdsBefore = CountOpenFds();
  CloseSerialPort(&session.app);
  EXPECT_EQ(CountOpenFds(), fdsBefore - 1);
  EXPECT_EQ(Log(), std::vector<std::string>{"CommRxDataThread: ReadFile failed, return code 5"});
}

TEST_F(SerialPort, CloseLeavesNoThreadAndNoDescriptor) {
  ASSERT_EQ(createDllResources(&session.app), 0);
  int fds = CountOpenFds();
  int threads = CountThreads();
  for (int round = 0; round < 2; round++) {
    OpenAndStart();
    EXPECT_EQ(CountThreads(), threads + 1);
    pty.Send("OK\r");  // also shows the wake of the last close does not stop this thread
    ASSERT_TRUE(WaitTraced(3)) << round;
    long long started = PlatMonotonicMs();
    CloseSerialPort(&session.app);
    EXPECT_GE(PlatMonotonicMs() - started, 319) << "100 + 20 + 200 ms";
    EXPECT_EQ(session.app.rxThread.load(), nullptr);
    EXPECT_EQ(session.app.port, nullptr);
    EXPECT_EQ(CountThreads(), threads);
    EXPECT_EQ(CountOpenFds(), fds);
    TraceFlush(&session.app);
  }
  EXPECT_EQ(Queued(), (std::vector<std::string>{"OK", "OK"}));

  // Without events (no wake) the thread stops within a read slice, and a
  // thread never started is released without running.
  freeDllResources(&session.app);
  fds = CountOpenFds();
  OpenAndStart();
  CloseSerialPort(&session.app);
  ASSERT_EQ(OpenSerialPort(&session.app, 3), 1);
  CloseSerialPort(&session.app);
  EXPECT_EQ(CountThreads(), threads);
  EXPECT_EQ(CountOpenFds(), fds);
  for (const std::string& line : Log()) EXPECT_EQ(line.rfind("TraceTableDump: ", 0), 0u) << line;
}

PtyPair* gRacePty = nullptr;
// The test's session, whose stop request the fake below watches for.
const Session* gRaceSession = nullptr;
std::atomic<bool> gRaceByteSent{false};
// The stop request and a byte arrive together: the wait reports the byte.
// Only the receive thread's wait on the port is meant.
int ByteArrivesWithTheStop(struct pollfd* fds, nfds_t count, int timeoutMs) {
  int n = ::poll(fds, count, timeoutMs);
  if (IsThePort(fds[0].fd) && gRaceSession->app.rxStop.load() && !gRaceByteSent.exchange(true)) {
    gRacePty->Send("Z");
    struct pollfd device{fds[0].fd, POLLIN, 0};
    ::poll(&device, 1, 1000);
    for (nfds_t i = 0; i < count; i++) fds[i].revents = 0;
    fds[0].revents = device.revents;
    return 1;
  }
  return n;
}

TEST_F(SerialPort, AByteCompletingTheWaitAfterTheStopIsDropped) {
  gRacePty = &pty;
  gRaceSession = &session;
  ASSERT_EQ(createDllResources(&session.app), 0);
  ASSERT_EQ(OpenSerialPort(&session.app, 3), 1);
  gPortFd = PortFd(session);
  PlatSys().poll = ByteArrivesWithTheStop;
  StartRxThread(&session.app);
  PlatSleepMs(50);
  CloseSerialPort(&session.app);
  EXPECT_TRUE(gRaceByteSent.load());
  EXPECT_EQ(session.app.rxThread.load(), nullptr);
  EXPECT_EQ(Traced(), 0);
  EXPECT_EQ(QueCount(), 0);
  EXPECT_TRUE(Log().empty());
}

int CloseReportsFailure(int fd) {
  int rc = ::close(fd);
  if (!IsThePort(fd)) return rc;
  errno = EIO;
  return -1;
}

TEST_F(SerialPort, AFailedCloseIsLoggedAndTheCloseCompletes) {
  OpenAndStart();
  unsigned handle = PlatSerialHandle(session.app.port);
  gPortFd = PortFd(session);
  PlatSys().close = CloseReportsFailure;
  CloseSerialPort(&session.app);
  EXPECT_EQ(session.app.port, nullptr);
  EXPECT_EQ(session.app.rxThread.load(), nullptr);
  EXPECT_EQ(Log(), std::vector<std::string>{"CloseSerialPort: CloseHandle failed for COM3, handle " +
                                            std::to_string(handle) + ", return code 5"});
}

// Read here (vexord): the thread hands over what it began, the UI thread's
// reads trace every byte and cut the lines as the thread did, and a wait for
// the modem reads meanwhile. The close leaves nothing behind.
TEST_F(SerialPort, ReadHereTheThreadsWorkGoesOnOnTheCallersThread) {
  int fds = CountOpenFds();
  int threads = CountThreads();
  OpenAndStart();
  pty.Send("PART");
  ASSERT_TRUE(WaitTraced(4));
  int fd = SerialReadHere(&session.app);
  EXPECT_EQ(fd, PlatSerialFd(session.app.port));
  EXPECT_EQ(SerialReadingHere(), 1);
  EXPECT_EQ(session.app.rxThread.load(), nullptr);
  EXPECT_EQ(CountThreads(), threads);
  EXPECT_EQ(SerialReadHere(&session.app), fd) << "asked again: the same";

  EXPECT_EQ(SerialReadReady(&session.app), 1) << "nothing there is no end";
  pty.Send("IAL\r\n" + std::string(130, 'x') + "\r");
  PlatReadiness ready{fd, 0};
  ASSERT_EQ(PlatWaitReadable(&ready, 1, 2000), 1);
  EXPECT_EQ(SerialReadReady(&session.app), 1);
  EXPECT_EQ(Queued(), (std::vector<std::string>{"PARTIAL", std::string(128, 'x'), "xx"}));
  EXPECT_EQ(Traced(), 4 + 5 + 131);

  // A wait for a reply takes it, and waits its whole time as the sleep does.
  std::thread modem([this] {
    PlatSleepMs(20);
    pty.Send("\r\nOK\r\n");
  });
  long long start = PlatMonotonicMs();
  SerialAwaitBytes(&session.app, 200);
  EXPECT_GE(PlatMonotonicMs() - start, 200);
  modem.join();
  EXPECT_EQ(Queued(), std::vector<std::string>{"OK"});

  EXPECT_EQ(CommSendData("ATH1\r", 5, &session.app, "ModemCmdRsp"), 0);
  EXPECT_EQ(pty.Receive(), "ATH1\r");
  CloseSerialPort(&session.app);
  EXPECT_EQ(SerialReadingHere(), 0);
  EXPECT_EQ(SerialReadHere(&session.app), -1) << "no port";
  EXPECT_EQ(CountOpenFds(), fds);
}

// A device that vanishes while read here ends the reading as it ends the
// thread: logged, later sends refused, nothing more to watch.
TEST_F(SerialPort, AVanishedDeviceEndsTheReadingHereLikeTheThread) {
  OpenAndStart();
  int fd = SerialReadHere(&session.app);
  ASSERT_GE(fd, 0);
  pty.Vanish();
  PlatReadiness ready{fd, 0};
  ASSERT_EQ(PlatWaitReadable(&ready, 1, 2000), 1);
  EXPECT_EQ(SerialReadReady(&session.app), 0);
  EXPECT_EQ(session.app.rxFailed.load(), 1);
  EXPECT_EQ(session.app.rxEndError.load(), EIO);
  EXPECT_EQ(SerialReadHere(&session.app), -1);
  EXPECT_EQ(CommSendData("AT\r", 3, &session.app, "ModemCmdRsp"), 1);
  CloseSerialPort(&session.app);
  EXPECT_EQ(Log(), std::vector<std::string>{"CommRxDataThread: ReadFile failed, return code 5"});
}

}  // namespace
