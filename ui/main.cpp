// The program: the Qt application around the core's start-up and shutdown
// (app/startup.h). Installs the Qt user-interface port and the screen size,
// catches the close signals, and gives start-up the icon, the list font and
// the main window. Exit code 0 on every path, a failed start included
// (RunVexor's result is vexord's exit status only); --help and --version
// answer before Qt starts, so they need no display.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <string>

#include "app/startup.h"
#include "base/program_info.h"
#include "close_requests.h"
#include "main_window.h"
#include "platform/screen.h"
#include "qt_front_end.h"
#include "tray.h"

namespace {

constexpr char kUsage[] =
    "usage: vexor [/o]\n"
    "       vexor --help | --version\n"
    "Screens the calls of one landline through a caller-ID modem; /o starts\n"
    "offline.\n";

void ScreenSize(int* width, int* height) {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    *width = area.width();
    *height = area.height();
  }
}

int RunMain(Session& session) {
  MainWindow window(session);
  return window.Run();
}

void LoadIcon() {
  TrayLoadIcon();
  QApplication::setWindowIcon(AppIcon());
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerInfoOption(argc, argv, "vexor", kUsage)) return 0;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vexor"));
  QGuiApplication::setDesktopFileName(QStringLiteral("vexor"));
  // Hidden in the tray, the main window is no reason to end the program.
  QApplication::setQuitOnLastWindowClosed(false);

  QtFrontEnd port(QtFrontEnd::PrintBoxesRequested());
  SetFrontEnd(&port);
  PlatSetScreenSizeProvider(ScreenSize);
  CloseRequestsInstall();

  // The command line after the program name, as one text (Qt has taken its
  // own options out already).
  std::string arguments;
  for (int i = 1; i < argc; i++) {
    if (!arguments.empty()) arguments += ' ';
    arguments += argv[i];
  }

  StartupHooks hooks{LoadIcon, CreateListFont, DeleteListFont, RunMain};
  RunVexor(arguments.c_str(), &hooks);

  CloseRequestsRemove();
  TrayReset();
  SetFrontEnd(nullptr);
  return 0;
}
