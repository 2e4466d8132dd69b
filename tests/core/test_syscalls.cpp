#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/whole_file.h"
#include "platform/close_signal.h"
#include "platform/error.h"
#include "platform/event.h"
#include "platform/feed_socket.h"
#include "platform/file.h"
#include "platform/instance_lock.h"
#include "platform/pseudo_terminal.h"
#include "platform/readiness.h"
#include "platform/syscalls.h"
#include "support/modemsim_fixture.h"
#include "support/temp_dir.h"

namespace {

TEST(SystemCallTable, EveryEntryCanBeSwappedAndTheResetPutsEveryOneBack) {
  // A copy, not a reference: the loop below blanks the live table, and the second one needs the
  // earlier pointers to compare with.
  const PlatSyscalls real = PlatSys();
  size_t entries = 0;
// Expanded once for each entry of the list, so an entry added there is covered without a change
// here. The null check comes first, as an entry that began empty would pass the comparison after
// the reset without proving anything.
#define SWAP_ENTRY(type, name, parameters)                  \
  EXPECT_NE(real.name, nullptr) << #name " starts empty"; \
  PlatSys().name = nullptr;                                 \
  entries++;
  PLAT_SYSCALL_LIST(SWAP_ENTRY)
#undef SWAP_ENTRY
  PlatSysReset();
#define CHECK_ENTRY(type, name, parameters) \
  EXPECT_EQ(PlatSys().name, real.name) << #name " not put back";
  PLAT_SYSCALL_LIST(CHECK_ENTRY)
#undef CHECK_ENTRY
  // No entry outside the list the header shows, which the loops above cover.
  EXPECT_EQ(sizeof(PlatSyscalls), entries * sizeof(void (*)()));
}

// --- Services that reach the system through the table ------------------------

constexpr char kSocketName[] = "table-test.sock";

// Points the runtime folder at a temporary one, so that the sockets and the lock of these tests
// don't meet those of a running program.
class ThroughTheTable : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime) savedRuntime_ = runtime;
    hadRuntime_ = runtime != nullptr;
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  }
  void TearDown() override {
    // The table is restored first, so the lock is released with the real calls even when a test
    // stopped early with an entry still replaced.
    PlatSysReset();
    InstanceLockRelease();
    if (hadRuntime_) {
      setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }
  TempDir dir;

 private:
  std::string savedRuntime_;
  // Kept apart from the saved text because an unset variable and an empty one both leave that text
  // empty, yet are restored differently.
  bool hadRuntime_ = false;
};

constexpr int kInjected = ENOTRECOVERABLE;  // no real call here fails with it

// The entry is taken by reference to the pointer, so the assignment changes the table itself, and
// its signature is deduced from it. The lambda captures nothing, which is what lets it convert to
// a plain function pointer.
template <typename Result, typename... Parameters>
void Fail(Result (*&entry)(Parameters...)) {
  entry = [](Parameters...) -> Result {
    errno = kInjected;
    return static_cast<Result>(-1);
  };
}

// The last error of the failed call, or 0 when it succeeded.
unsigned ErrorOf(bool failed) { return failed ? PlatLastError() : 0u; }

// A connected pair of Unix stream sockets, closed at the end of the scope.
struct SocketPair {
  SocketPair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); }
  ~SocketPair() {
    close(fds[0]);
    close(fds[1]);
  }
  int fds[2] = {-1, -1};
};

unsigned ConnectToAListener(const TempDir&) {
  int listening = FeedListenAt(kSocketName);
  int fd = FeedConnectTo(kSocketName);
  // The error is read before the two closing calls, which could replace it.
  unsigned error = ErrorOf(fd < 0);
  FeedClose(fd);
  FeedStopListeningAt(listening, kSocketName);
  return error;
}

// Shared by the rows that break one step each of opening a terminal: whichever step fails, the
// result must be null with that step's error.
unsigned PseudoTerminalError(const TempDir&) {
  PlatPseudoTerminal* terminal = PlatPseudoTerminalOpen();
  unsigned error = ErrorOf(terminal == nullptr);
  PlatPseudoTerminalClose(terminal);
  return error;
}

// What each service makes of its system call failing: the failure, with the
// error it gives, and nothing left open.
TEST_F(ThroughTheTable, EachServiceFailsWithTheEntryItCalls) {
  // Each row breaks one entry and runs a service that needs it. The expected error is normally the
  // injected one; the getsockopt row expects EPERM, the service's own refusal when it can't tell
  // who is listening.
  struct Case {
    const char* entry;
    void (*inject)();
    unsigned (*run)(const TempDir& dir);
    unsigned error;  // what the service reports
  } cases[] = {
      {"socket", [] { Fail(PlatSys().socket); },
       [](const TempDir&) { return ErrorOf(FeedListenAt(kSocketName) < 0); }, kInjected},
      {"bind", [] { Fail(PlatSys().bind); },
       [](const TempDir&) { return ErrorOf(FeedListenAt(kSocketName) < 0); }, kInjected},
      {"listen", [] { Fail(PlatSys().listen); },
       [](const TempDir&) { return ErrorOf(FeedListenAt(kSocketName) < 0); }, kInjected},
      {"accept4", [] { Fail(PlatSys().accept4); },
       [](const TempDir&) {
         int listening = FeedListenAt(kSocketName);
         // The connect succeeds before any accept, because the connection waits in the listener's
         // queue; only the accept is left to fail.
         int peer = FeedConnectTo(kSocketName);
         int more = 0;
         unsigned error = ErrorOf(FeedAccept(listening, &more) < 0);
         FeedClose(peer);
         FeedStopListeningAt(listening, kSocketName);
         return error;
       },
       kInjected},
      {"connect", [] { Fail(PlatSys().connect); }, ConnectToAListener, kInjected},
      {"getsockopt (the listener's user unknown)", [] { Fail(PlatSys().getsockopt); },
       ConnectToAListener, static_cast<unsigned>(EPERM)},
      {"recv", [] { Fail(PlatSys().recv); },
       [](const TempDir&) {
         SocketPair pair;
         char byte = 'x';
         char got = 0;
         // A byte is already waiting, so the receive gets as far as the failing call instead of
         // running out its 1000 ms.
         EXPECT_EQ(write(pair.fds[1], &byte, 1), 1);
         return ErrorOf(FeedReceive(pair.fds[0], &got, 1, 1000) < 0);
       },
       kInjected},
      {"send", [] { Fail(PlatSys().send); },
       [](const TempDir&) {
         SocketPair pair;
         return ErrorOf(FeedSendNow(pair.fds[0], "x", 1) < 0);
       },
       kInjected},
      {"poll", [] { Fail(PlatSys().poll); },
       [](const TempDir&) {
         SocketPair pair;
         PlatReadiness entry{pair.fds[0], 0};
         // With nothing sent, a working wait of 0 ms would return 0, so a negative result can only
         // be the failure.
         return ErrorOf(PlatWaitReadable(&entry, 1, 0) < 0);
       },
       kInjected},
      {"flock", [] { Fail(PlatSys().flock); },
       [](const TempDir&) { return ErrorOf(InstanceLockTake() == INSTANCE_LOCK_FAILED); },
       kInjected},
      {"fchmod (a file the user opened to the group)", [] { Fail(PlatSys().fchmod); },
       [](const TempDir& dir) {
         std::string path = dir.File("shared.txt");
         WriteFileBytes(path, "old");
         chmod(path.c_str(), 0640);
         unsigned error = ErrorOf(PlatFileWriteAtomic(path.c_str(), "new", 3) == 0);
         // A failed replacement must leave the earlier contents in place.
         EXPECT_EQ(ReadFileBytes(path), "old");
         return error;
       },
       kInjected},
      {"pipe2", [] { Fail(PlatSys().pipe2); },
       [](const TempDir&) { return ErrorOf(PlatCloseSignalsInstall() < 0); }, kInjected},
      {"read (of a file read whole, its close succeeding after)", [] { Fail(PlatSys().read); },
       [](const TempDir& dir) {
         std::string path = dir.File("calls.txt");
         WriteFileBytes(path, "line\r\n");
         std::string bytes;
         return ErrorOf(!ReadWholeFile(path.c_str(), &bytes));
       },
       kInjected},
      {"symlink", [] { Fail(PlatSys().symlink); },
       [](const TempDir& dir) {
         return ErrorOf(PlatLinkReplace(dir.File("modem").c_str(), "/dev/null") == 0);
       },
       kInjected},
      {"posix_openpt", [] { Fail(PlatSys().posix_openpt); }, PseudoTerminalError, kInjected},
      {"grantpt", [] { Fail(PlatSys().grantpt); }, PseudoTerminalError, kInjected},
      {"unlockpt", [] { Fail(PlatSys().unlockpt); }, PseudoTerminalError, kInjected},
      {"ptsname_r (which gives its error back)",
       [] { PlatSys().ptsname_r = [](int, char*, size_t) { return kInjected; }; },
       PseudoTerminalError, kInjected},
      {"open (the far end)", [] { Fail(PlatSys().open); }, PseudoTerminalError, kInjected},
      {"tcsetattr", [] { Fail(PlatSys().tcsetattr); }, PseudoTerminalError, kInjected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // Counted before the injection and again after the reset: a service that opened a descriptor
    // before the failing step, such as the socket before a failed bind, must have closed it.
    int fds = CountOpenFds();
    c.inject();
    EXPECT_EQ(c.run(dir), c.error);
    PlatSysReset();
    EXPECT_EQ(CountOpenFds(), fds);
  }
}

// The wait of vexord's loop, on its wake-up event and a quiet peer: only
// what is ready is marked.
TEST_F(ThroughTheTable, TheWaitMarksWhatIsReadyAndNothingElse) {
  PlatEvent* wake = PlatEventCreate();
  ASSERT_NE(wake, nullptr);
  SocketPair quiet;
  // Both marks start at 1, so the first wait passes only if it clears them itself.
  PlatReadiness entries[] = {{quiet.fds[0], 1}, {PlatEventFd(wake), 1}};
  EXPECT_EQ(PlatWaitReadable(entries, 2, 0), 0);
  EXPECT_EQ(entries[0].ready, 0);
  EXPECT_EQ(entries[1].ready, 0);
  ASSERT_EQ(PlatEventSet(wake), 1);
  EXPECT_EQ(PlatWaitReadable(entries, 2, 5000), 1);
  EXPECT_EQ(entries[0].ready, 0);
  EXPECT_EQ(entries[1].ready, 1);
  PlatEventDestroy(wake);
}

TEST_F(ThroughTheTable, AReceiveWaitsItsTimeAndThenTakesWhatCame) {
  SocketPair pair;
  char got[8];
  EXPECT_EQ(FeedReceiveNow(pair.fds[0], got, sizeof got), -1);
  EXPECT_EQ(PlatLastError(), static_cast<unsigned>(EAGAIN));
  EXPECT_EQ(FeedReceive(pair.fds[0], got, sizeof got, 30), -1);
  EXPECT_EQ(PlatLastError(), static_cast<unsigned>(ETIMEDOUT));
  EXPECT_EQ(FeedSendNow(pair.fds[1], "ok\n", 3), 3);
  // Returns the 3 bytes that came without waiting to fill the buffer of 8.
  EXPECT_EQ(FeedReceive(pair.fds[0], got, sizeof got, 1000), 3);
  EXPECT_EQ(std::string(got, 3), "ok\n");
  // Ends only the sending direction and leaves the descriptor open for the pair's destructor. The
  // reader then gets 0, distinct from the -1 of a timeout.
  shutdown(pair.fds[1], SHUT_WR);
  EXPECT_EQ(FeedReceive(pair.fds[0], got, sizeof got, 1000), 0) << "the peer's close";
}

}  // namespace
