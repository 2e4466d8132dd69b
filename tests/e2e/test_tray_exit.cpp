// The tray menu's Exit on a real X11 desktop: the program runs under an X
// server of the test's own (Xvfb) with a window manager that has a tray
// (icewm), and the test works it as a person does, through the X server's
// own pointer and keyboard (xdotool): minimise, right-click the icon in the
// tray, click Exit. The icon then delivers the click from inside its own
// mouse handling, which the offscreen platform of the GUI tests never does.
// Each case has a display, folders and a simulator of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/modemsim_fixture.h"
#include "support/program_fixture.h"
#include "support/temp_dir.h"
#include "support/x11_desktop.h"

namespace {

// One run of the program on the desktop, online with a simulator of its own.
struct DesktopRun {
  DesktopRun(const std::string& folder, const std::string& display)
      : sim(folder), run(folder) {
    run.SetEnv("QT_QPA_PLATFORM", "xcb");
    run.SetEnv("DISPLAY", display);
    // A session bus that is not there: the icon goes into the X11 tray,
    // never to a notifier service of the machine the tests run on, and
    // libdbus does not try to launch a bus itself (that failed attempt
    // leaks a buffer, which a sanitized build reports at exit).
    run.SetEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + run.RuntimeFolder() + "/no-bus");
  }
  // Starts it and waits for the reply to the identification request and for
  // its window on the screen.
  ::testing::AssertionResult Start(X11Desktop& desktop) {
    if (!sim.Running()) return ::testing::AssertionFailure() << "no simulator";
    run.MapPorts({{1, sim.Device()}});
    run.Settings(1);
    pid = run.Start();
    if (!run.WaitForLog("Running Online", 20000) || !run.WaitForLog("] OK\r\n", 10000))
      return ::testing::AssertionFailure() << "not online\n" << run.Log() << run.Errors();
    if (!desktop.WaitForWindow([](const XWindow& w) { return !X11Desktop::IconSized(w); },
                               &window))
      return ::testing::AssertionFailure() << "no window on " << desktop.Display();
    return ::testing::AssertionSuccess();
  }
  // What the log holds from the end message on: the shutdown's lines.
  std::vector<std::string> ClosingLines() const {
    std::vector<std::string> texts = run.LogTexts();
    auto from = std::find(texts.begin(), texts.end(), "Program end message received.");
    return std::vector<std::string>(from, texts.end());
  }

  ModemSim sim;
  VexorRun run;
  pid_t pid = -1;
  XWindow window;  // the main window
};

// Shutdown lines as two runs can be compared: the serial trace's lines
// joined into their two streams, because where the received bytes are cut
// into runs depends on when they came.
std::vector<std::string> Comparable(const std::vector<std::string>& closing) {
  std::vector<std::string> lines;
  for (const std::string& text : closing) {
    if (text.rfind("TraceTableDump: ", 0) != 0) lines.push_back(text);
  }
  lines.push_back("Tx: " + TraceStream(closing, "Tx"));
  lines.push_back("Rx: " + TraceStream(closing, "Rx"));
  return lines;
}

class TrayExitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!desktop_.ServerUp()) GTEST_SKIP() << desktop_.Why();
    ASSERT_TRUE(desktop_.WaitForTray());
  }

  // Minimises the window: it leaves the screen and its icon shows in the tray.
  ::testing::AssertionResult MinimiseIntoTray(const DesktopRun& program, XWindow* icon) {
    desktop_.Minimise(program.window);
    if (!desktop_.WaitForTrayIcon(icon))
      return ::testing::AssertionFailure() << "no icon in the tray\n" << program.run.Errors();
    bool gone = WaitUntil(
        [&] {
          std::vector<XWindow> shown = desktop_.ProgramWindows();
          return std::find(shown.begin(), shown.end(), program.window) == shown.end();
        },
        10000);
    if (!gone) return ::testing::AssertionFailure() << "the minimised window stays on the screen";
    return ::testing::AssertionSuccess();
  }

  // Right-clicks the tray icon and clicks Exit in the menu that opens.
  ::testing::AssertionResult ExitFromTrayMenu(const XWindow& icon) {
    std::vector<XWindow> before = desktop_.ProgramWindows();
    XWindow menu;
    bool opened = false;
    // On a loaded machine a right-click was once seen to open nothing (the
    // menu did not come within 10 s; what swallowed the click was not
    // found): it is tried again, 5 s apart, so that only a menu that never
    // comes fails. What this test is about is what Exit does.
    for (int attempt = 0; attempt < 3 && !opened; attempt++) {
      desktop_.ClickMiddleOf(icon, 3);
      opened = desktop_.WaitForWindow(
          [&before](const XWindow& w) {
            return std::find(before.begin(), before.end(), w) == before.end();
          },
          &menu, 5000);
    }
    if (!opened) return ::testing::AssertionFailure() << "no menu at the tray icon";
    // "&Show" above "&Exit": the lower half is Exit.
    desktop_.Click(menu.x + menu.width / 2, menu.y + menu.height * 3 / 4, 1);
    return ::testing::AssertionSuccess();
  }

  TempDir dir_;
  X11Desktop desktop_{dir_.path()};
};

TEST_F(TrayExitTest, ExitFromTheTrayEndsAsFileExitDoes) {
  // File > Exit, by the keyboard, for the lines a clean end leaves.
  TempDir fileExitDir;
  DesktopRun byFileMenu(fileExitDir.path(), desktop_.Display());
  ASSERT_TRUE(byFileMenu.Start(desktop_));
  std::vector<XWindow> before = desktop_.ProgramWindows();
  ASSERT_TRUE(desktop_.Activate(byFileMenu.window)) << "the window does not get the keyboard";
  desktop_.Key("alt+f");
  XWindow fileMenu;
  ASSERT_TRUE(desktop_.WaitForWindow(
      [&before](const XWindow& w) {
        return std::find(before.begin(), before.end(), w) == before.end();
      },
      &fileMenu));
  desktop_.Key("e");
  ASSERT_EQ(byFileMenu.run.WaitExit(byFileMenu.pid, 20000), 0) << byFileMenu.run.Errors();
  std::vector<std::string> expected = byFileMenu.ClosingLines();
  ASSERT_FALSE(expected.empty()) << byFileMenu.run.Log();
  ASSERT_EQ(expected.back(), "Modem_Close: processing complete");

  // The tray's Exit with the window in the tray.
  TempDir trayDir;
  DesktopRun byTray(trayDir.path(), desktop_.Display());
  ASSERT_TRUE(byTray.Start(desktop_));
  XWindow icon;
  ASSERT_TRUE(MinimiseIntoTray(byTray, &icon));
  ASSERT_TRUE(ExitFromTrayMenu(icon));

  EXPECT_EQ(byTray.run.WaitExit(byTray.pid, 20000), 0) << byTray.run.Errors();
  EXPECT_EQ(Comparable(byTray.ClosingLines()), Comparable(expected)) << byTray.run.Log();
  std::string settings = ReadFileBytes(byTray.run.DataFile("vexor.ini"));
  EXPECT_EQ(settings, SettingsOverPortText(settings, "1"));
}

TEST_F(TrayExitTest, ExitFromTheTrayWithTheWindowShownSavesWhereItWasMoved) {
  DesktopRun byTray(dir_.path(), desktop_.Display());
  ASSERT_TRUE(byTray.Start(desktop_));
  XWindow icon;
  ASSERT_TRUE(MinimiseIntoTray(byTray, &icon));
  // A left click brings the window back; the icon stays.
  desktop_.ClickMiddleOf(icon, 1);
  XWindow shown;
  ASSERT_TRUE(desktop_.WaitForWindow([&](const XWindow& w) { return w == byTray.window; }, &shown))
      << "a left click on the icon does not bring the window back";

  // The window's place is a setting that only the shutdown writes.
  desktop_.Move(shown, 300, 200);
  ASSERT_TRUE(desktop_.WaitForWindow(
      [&](const XWindow& w) { return w == shown && (w.x != shown.x || w.y != shown.y); },
      &shown));
  ASSERT_TRUE(ExitFromTrayMenu(icon));

  EXPECT_EQ(byTray.run.WaitExit(byTray.pid, 20000), 0) << byTray.run.Errors();
  std::vector<std::string> closing = byTray.ClosingLines();
  ASSERT_FALSE(closing.empty()) << byTray.run.Log();
  EXPECT_EQ(closing.back(), "Modem_Close: processing complete");
  std::string settings = ReadFileBytes(byTray.run.DataFile("vexor.ini"));
  EXPECT_NE(settings.find("\r\nwindowx=300\r\nwindowy=200\r\n"), std::string::npos) << settings;
}

}  // namespace
