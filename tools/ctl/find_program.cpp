#include "find_program.h"

#include "app/settings.h"
#include "base/log.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/feed_socket.h"
#include "platform/find_program.h"
#include "platform/instance_lock.h"
#include "platform/user_folders.h"

namespace {

// A program that holds the lock may still be starting: its socket comes
// once its window is up.
constexpr int kStartingWaitMs = 15000;
constexpr int kAnswerWaitMs = 30000;

bool gAllowSystem = false;
std::string gServiceAnswered;

// One request to the running program; false when none answers at the
// socket (connected is then false too) or the exchange failed.
bool Ask(const std::vector<std::string>& words, ControlAnswer* answer, bool* connected,
         std::string* asked) {
  *connected = false;
  char folder[4096];
  int fd = ProgramConnect(kControlSocketName, folder, sizeof folder);
  *asked = folder;
  if (fd < 0) return false;
  *connected = true;
  std::string line = EncodeRequest(words) + "\n";
  if (!FeedSendAll(fd, line.data(), line.size(), kAnswerWaitMs)) {
    FeedClose(fd);
    return false;
  }
  std::string got;
  long long deadline = PlatMonotonicMs() + kAnswerWaitMs;
  while (got.find('\n') == std::string::npos) {
    long long left = deadline - PlatMonotonicMs();
    if (left <= 0) break;
    char chunk[512];
    long long n = FeedReceive(fd, chunk, sizeof chunk, static_cast<int>(left));
    if (n <= 0) break;
    got.append(chunk, static_cast<size_t>(n));
  }
  FeedClose(fd);
  size_t end = got.find('\n');
  if (end == std::string::npos) return false;
  *answer = DecodeAnswer(got.substr(0, end));
  return true;
}

// With none of the user's own running: the system service, when it runs
// and lets this user in. It holds no lock of the user's.
bool AskSystemService(const std::vector<std::string>& words, ControlAnswer* answer) {
  if (!gAllowSystem || !PlatUseServiceFolders(nullptr)) return false;
  std::string folder;
  int asked = AskProgram(words, answer, &folder);
  PlatLeaveServiceFolders();
  if (asked == 0) return false;
  gServiceAnswered = folder;
  return true;
}

}  // namespace

void AllowSystemService(bool allow) { gAllowSystem = allow; }

const std::string& ServiceAnswered() { return gServiceAnswered; }

int AskProgram(const std::vector<std::string>& words, ControlAnswer* answer, std::string* folder) {
  bool connected = false;
  if (Ask(words, answer, &connected, folder)) return 1;
  if (!connected) return 0;
  *answer = {kControlRefused, "Vexor did not answer."};
  return -1;
}

Reach AskOrLock(const std::vector<std::string>& words, bool needsFolder, ControlAnswer* answer,
                char* dataFolder) {
  long long deadline = PlatMonotonicMs() + kStartingWaitMs;
  gServiceAnswered.clear();
  for (;;) {
    bool connected = false;
    std::string folder;
    if (Ask(words, answer, &connected, &folder)) {
      if (PlatRunFolderIsService()) gServiceAnswered = folder;
      return REACH_ANSWERED;
    }
    if (connected) {
      *answer = {kControlRefused, "Vexor did not answer."};
      return REACH_FAILED;
    }
    // The data folder as the program finds it, but never made: a folder
    // made here would hold nothing but what this one command writes.
    dataFolder[0] = '\0';
    int found = FindExistingDataFolder(dataFolder);
    if (found == 0) {
      // A stopped service's folder is its user's alone: an admin who is
      // not that user is told how to get in.
      std::string hint = PlatRunFolderIsService()
                             ? std::string(" A stopped service's is changed as its user: sudo -u ") +
                                   kServiceUser + " vexor-ctl ..."
                             : "";
      *answer = {kControlRefused, "The data folder cannot be had." + hint};
      return REACH_FAILED;
    }
    // What an offline edit does is logged where the program logs it.
    LogSetFolder(dataFolder);
    InstanceLockResult lock = EditLocksTake(found == 1 ? dataFolder : nullptr);
    if (lock == INSTANCE_LOCK_TAKEN && AskSystemService(words, answer)) {
      EditLocksRelease();
      return REACH_ANSWERED;
    }
    if (lock == INSTANCE_LOCK_TAKEN) {
      if (found == 1 || !needsFolder) return REACH_LOCKED;
      EditLocksRelease();
      *answer = {kControlRefused, std::string("No data folder at ") + dataFolder + "."};
      return REACH_FAILED;
    }
    if (lock == INSTANCE_LOCK_FAILED) {
      *answer = {kControlRefused,
                 "Cannot take the lock, errno = " + std::to_string(PlatLastError())};
      return REACH_FAILED;
    }
    if (PlatMonotonicMs() > deadline) {
      *answer = {kControlRefused, "Vexor is running but its control socket does not answer."};
      return REACH_FAILED;
    }
    PlatSleepMs(100);
  }
}
