// vexord: Vexor without a display. The core's start-up and shutdown
// (app/startup.h) around a poll loop instead of a window (daemon_run.h);
// options from vexor.ini, the same data folder, lock and sockets as the
// window, so only one of the two runs for a user. Arguments as the window's
// ("/o": offline). Exit code RunVexor's: 0 after a run or when another
// program runs, 1 when the start failed, so a service manager restarts it.
#include <string>

#include "app/startup.h"
#include "base/program_info.h"
#include "daemon_front_end.h"
#include "daemon_run.h"
#include "platform/close_signal.h"

namespace {

// --help and --version answer before anything starts: no data folder, no
// lock, no socket.
constexpr char kUsage[] =
    "usage: vexord [/o]\n"
    "       vexord --help | --version\n"
    "Screens the calls of the modem set in vexor.ini, without a display;\n"
    "/o starts offline.\n";

DaemonFrontEnd* gFront = nullptr;
int gSignalFd = -1;

void Nothing() {}
int NoFont() { return 1; }
int RunWindow(Session& session) { return RunDaemonLoop(gFront, gSignalFd, session); }

}  // namespace

int main(int argc, char** argv) {
  if (AnswerInfoOption(argc, argv, "vexord", kUsage)) return 0;
  // Standard output may be a pipe that its reader closes (a journal that
  // restarts): the lines stop, the screening does not.
  PlatIgnoreBrokenPipes();

  DaemonFrontEnd front;
  gFront = &front;
  SetFrontEnd(&front);
  // No terminal to lose: SIGHUP is the service manager's reload.
  gSignalFd = PlatCloseSignalsInstall(1);

  std::string arguments;
  for (int i = 1; i < argc; i++) {
    if (!arguments.empty()) arguments += ' ';
    arguments += argv[i];
  }

  StartupHooks hooks{Nothing, NoFont, Nothing, RunWindow};
  int status = RunVexor(arguments.c_str(), &hooks);

  PlatCloseSignalsRemove();
  SetFrontEnd(nullptr);
  return status;
}
