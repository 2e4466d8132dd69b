#include "app/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/app_context.h"
#include "base/log.h"
#include "base/session.h"
#include "base/text.h"
#include "app/settings.h"
#include "base/front_end.h"
#include "calllog/call_log.h"
#include "history/history.h"
#include "lists/list_files.h"
#include "modem/caller_id_command.h"
#include "modem/line_queue.h"
#include "modem/modem.h"
#include "modem/reconnect.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/find_program.h"
#include "platform/instance_lock.h"
#include "screening/call_tick.h"

namespace {

// The files of the data folder that are replaced whole (written beside and
// renamed over): a write killed before its rename leaves its temporary file.
const char* const kReplacedFiles[] = {
    kSettingsFileName,
    kBlockedNumbersFileName,
    kBlockedNamesFileName,
    kFriendsFileName,
    kProgramNoteName,
};

// An offline vexor-ctl edit holds the locks for a moment: a start that meets
// one waits this long at most for it to end, rather than take it for a
// running program. One held longer is stuck, and the start fails.
constexpr int kEditWaitMs = 5000;
constexpr int kEditPollMs = 20;

template <typename Take>
InstanceLockResult TakeAfterEdits(Take take) {
  long long deadline = PlatMonotonicMs() + kEditWaitMs;
  InstanceLockResult lock = take();
  while (lock == INSTANCE_LOCK_EDITING && PlatMonotonicMs() < deadline) {
    PlatSleepMs(kEditPollMs);
    lock = take();
  }
  if (lock == INSTANCE_LOCK_EDITING) PlatSetLastError(EWOULDBLOCK);
  return lock;
}

// The box for a lock that was not taken, and what the start gives then.
int LockRefused(InstanceLockResult lock) {
  char text[128];
  if (lock == INSTANCE_LOCK_HELD) {
    std::snprintf(text, sizeof text, "%s already running.", "Vexor");
    ShowBox(text, BOX_ICON_NONE);
    return kRunEnded;
  }
  std::snprintf(text, sizeof text, "CreateMutex failed, rc = %u", PlatLastError());
  ShowBox(text, BOX_ICON_NONE);
  return kRunFailed;
}

void ReleaseLocks() {
  DataFolderLockRelease();
  InstanceLockRelease();
}

// Runs under the single-instance lock, before anything is read or written,
// so no write of ours is under way and none of it can be mistaken for one.
void RemoveStaleTemporaries(const char* dataFolder) {
  for (const char* name : kReplacedFiles) {
    char path[300];
    int n = std::snprintf(path, sizeof path, "%s%s", dataFolder, name);
    if (n > 0 && static_cast<size_t>(n) < sizeof path) PlatFileRemoveStaleTemps(path);
  }
}

void RotateLogs(const char* dataFolder) {
  char path[300];
  std::snprintf(path, sizeof path, "%s%s", dataFolder, kProgramLogFileName);
  RotateLogFile(kProgramLogLimitThousands, path);
  std::snprintf(path, sizeof path, "%s%s", dataFolder, kCallLogFileName);
  RotateLogFile(128, path);
}

// Steps 16 to 22, also taken when the call-log writer did not start.
void ShutDown(Session& session, const StartupHooks* hooks, int fontCreated) {
  CloseLists(session);
  if (fontCreated) hooks->deleteFont();
  CallLogTerm();
  SaveSettings(&session);
  if (!session.offline) Modem_Close(&session.app);
  QueTerm();
  ReleaseLocks();
}

}  // namespace

int IsOfflineSwitch(const char* arguments) {
  if (!arguments || std::strlen(arguments) <= 1) return 0;
  return arguments[0] == '/' && FoldAscii(arguments[1]) == 'o';
}

int RunVexor(const char* arguments, const StartupHooks* hooks) {
  char text[128];

  InstanceLockResult lock = TakeAfterEdits([] { return InstanceLockTake(); });
  if (lock != INSTANCE_LOCK_TAKEN) return LockRefused(lock);

  // The run's state, zeroed; every part of the program that works for the
  // run is handed it from here.
  auto owned = std::make_unique<Session>();
  Session& session = *owned;
  AppContext& app = session.app;
  CallTickReset(session);

  if (IsOfflineSwitch(arguments)) session.offline = 1;

  hooks->loadIcon();

  // LoadSettings, with the folder's own lock taken and the leftovers of
  // killed writes cleared away between finding the data folder and reading
  // anything from it: a program of another environment may own the folder.
  LogSetFolder("");
  if (!FindDataFolder(app.dataFolder)) {
    InstanceLockRelease();
    return kRunFailed;
  }
  LogSetFolder(app.dataFolder);
  lock = TakeAfterEdits([&app] { return DataFolderLockTake(app.dataFolder); });
  if (lock != INSTANCE_LOCK_TAKEN) {
    InstanceLockRelease();
    return LockRefused(lock);
  }
  RemoveStaleTemporaries(app.dataFolder);
  ReadSettings(&session);
  // The caller-ID spelling an earlier run found is sent from the first
  // initialisation on; one found now is kept at once.
  CallerIdUseLearned(&app);
  CallerIdOnLearned(
      [&session](const char* command) { RememberCallerIdCommand(&session, command); });
  // Nobody is told once the run is over, however it ends: the session goes
  // with it.
  struct ForgetOnReturn {
    ~ForgetOnReturn() { CallerIdOnLearned(nullptr); }
  } forget;
  if (app.comPort == 0) session.offline = 1;

  RotateLogs(app.dataFolder);
  char separator[66];
  std::memset(separator, '=', 65);
  separator[65] = '\0';
  LogMessage(separator, kLogFile);
  if (app.lineName[0] != '\0') LogPrintf(kLogFile, "Line: %s", app.lineName);

  if (!QueueInit()) {
    ReleaseLocks();
    return kRunFailed;
  }

  if (!session.offline) {
    int portSetting = app.comPort;
    ModemOpenResult opened = Modem_Open(&app, portSetting);
    if (opened == MODEM_OPEN_NO_MODEM) {
      ShowBox("No modem detected.", BOX_ICON_ERROR);
      // A modem may come up after the program (enumerated late, switched on
      // later, its software started later): a set port is waited on. A
      // search has no port of its own to wait on.
      if (portSetting > 0) {
        ModemLinkWait(&app, portSetting);
      } else {
        session.offline = 1;
      }
    } else if (opened != MODEM_OPEN_OK) {
      LogMessage("Modem_Open failed, system error. See log file.", kLogFile);
      ShowBox("Modem_Open failed, system error. See log file.", BOX_ICON_ERROR);
      ReleaseLocks();
      return kRunFailed;
    }
  }

  OpenLists(session);

  int fontCreated = 0;
  int ran = kRunFailed;
  if (CallLogInit(app.dataFolder)) {
    char callLogPath[300];
    std::snprintf(callLogPath, sizeof callLogPath, "%s%s", app.dataFolder, kCallLogFileName);
    HistoryStart(app.dataFolder, callLogPath);
    fontCreated = hooks->createFont();
    if (!fontCreated) {
      std::snprintf(text, sizeof text, "CreateFontIndirect failed, rc = %u", PlatLastError());
      ShowBox(text, BOX_ICON_WARNING);
    }

    int result = hooks->runMainWindow(session);
    if (result == -1) {
      LogPrintf(kLogFile, "Program ending, DialogBoxParam rc = %u, dwRc = %u",
                static_cast<unsigned>(result), PlatLastError());
    } else {
      ran = kRunEnded;
    }
    // A blocked call still held off hook would keep the line busy after we
    // are gone: hang up while the modem is still open.
    CallTickHangupNow(session);
    // Lines a sender was told are taken, and the modem's, wait for the next
    // tick, which never comes: take them while the lists and the call-log
    // writer still run.
    CallTickDrain(session);
    HistoryStop();
  }

  ShutDown(session, hooks, fontCreated);
  return ran;
}
