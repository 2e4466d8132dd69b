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

extern char** environ;

namespace {

// The environment of this process with the given variables replaced.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; *e; e++) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = std::any_of(overrides.begin(), overrides.end(), [&name](const std::string& o) {
      return o.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts a program found on PATH with its output going to outputPath; the
// descriptor keepFd, when not -1, stays open in it. The pid, or -1.
pid_t Launch(std::vector<std::string> args, std::vector<std::string> env,
             const std::string& outputPath, int keepFd = -1) {
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// SIGTERM, then SIGKILL when it has not ended within two seconds.
void End(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 40; i++) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

struct XWindow {
  std::string id;
  int x = 0, y = 0, width = 0, height = 0;
  // The same window, wherever it is now.
  bool operator==(const XWindow& other) const { return id == other.id; }
};

// An X server of its own with icewm on it, for one test. The display
// number is the first free one (Xvfb picks it), so cases run side by side.
class X11Desktop {
 public:
  explicit X11Desktop(const std::string& folder) : folder_(folder) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      why_ = "no pipe";
      return;
    }
    xvfb_ = Launch({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                    "1280x1024x24", "-nolisten", "tcp"},
                   EnvironmentWith({}), folder_ + "/xvfb.txt", fds[1]);
    close(fds[1]);
    std::string number = ReadLine(fds[0], 15000);
    close(fds[0]);
    if (xvfb_ <= 0 || number.empty()) {
      why_ = "Xvfb cannot start (scripts/install-deps installs it): " +
             ReadFileBytes(folder_ + "/xvfb.txt");
      return;
    }
    display_ = ":" + number;
    // Its own home, so icewm neither reads nor writes the user's settings.
    icewm_ = Launch({"icewm"}, EnvironmentWith({"DISPLAY=" + display_, "HOME=" + folder_}),
                    folder_ + "/icewm.txt");
  }
  ~X11Desktop() {
    End(icewm_);
    End(xvfb_);
  }
  X11Desktop(const X11Desktop&) = delete;
  X11Desktop& operator=(const X11Desktop&) = delete;

  bool ServerUp() const { return !display_.empty(); }
  const std::string& Why() const { return why_; }
  const std::string& Display() const { return display_; }

  // The window manager runs and its tray is there to take icons.
  ::testing::AssertionResult WaitForTray() {
    if (WaitUntil([this] { return !XDo({"search", "--name", "^SystemTray$"}).empty(); }, 15000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "icewm shows no tray on " << display_ << " (scripts/install-deps installs it)\n"
           << ReadFileBytes(folder_ + "/icewm.txt");
  }

  // The program's windows that are on the screen now (its main window, the
  // tray icon, an open menu), with their places in screen pixels.
  std::vector<XWindow> ProgramWindows() {
    std::vector<XWindow> windows;
    std::istringstream ids(XDo({"search", "--onlyvisible", "--classname", "^vexor$"}));
    std::string id;
    while (ids >> id) {
      XWindow w;
      w.id = id;
      std::istringstream shell(XDo({"getwindowgeometry", "--shell", id}));
      std::string line;
      while (std::getline(shell, line)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") w.x = value;
        if (key == "Y") w.y = value;
        if (key == "WIDTH") w.width = value;
        if (key == "HEIGHT") w.height = value;
      }
      if (w.width > 1 && w.height > 1) windows.push_back(w);
    }
    return windows;
  }
  // Waits for a window of the program that pick accepts; false after timeoutMs.
  bool WaitForWindow(const std::function<bool(const XWindow&)>& pick, XWindow* found,
                     int timeoutMs = 10000) {
    return WaitUntil(
        [&] {
          for (const XWindow& w : ProgramWindows()) {
            if (pick(w)) {
              *found = w;
              return true;
            }
          }
          return false;
        },
        timeoutMs);
  }

  // A press and release of button (1 left, 3 right) at x, y.
  void Click(int x, int y, int button) {
    XDo({"mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
  }
  void ClickMiddleOf(const XWindow& w, int button) {
    Click(w.x + w.width / 2, w.y + w.height / 2, button);
  }
  void Minimise(const XWindow& w) { XDo({"windowminimize", w.id}); }
  void Move(const XWindow& w, int x, int y) {
    XDo({"windowmove", w.id, std::to_string(x), std::to_string(y)});
  }
  // Gives w the keyboard; false when the window manager did not within 10 s.
  bool Activate(const XWindow& w) {
    XDo({"windowactivate", w.id});
    return WaitUntil([&] { return XDo({"getactivewindow"}) == w.id + "\n"; }, 10000);
  }
  void Key(const std::string& keys) { XDo({"key", "--clearmodifiers", keys}); }

  // Waits for the program's icon to sit in the tray, where the clicks go to
  // it: the icon's window is mapped on the root at first (Qt maps it before
  // the tray has taken it in), and the tray may still place it after that.
  bool WaitForTrayIcon(XWindow* icon) {
    XWindow last;
    return WaitUntil(
        [&] {
          for (const XWindow& w : ProgramWindows()) {
            if (!IconSized(w) || !Embedded(w)) continue;
            bool settled = w == last && w.x == last.x && w.y == last.y &&
                           w.width == last.width && w.height == last.height;
            last = w;
            if (settled) *icon = w;
            return settled;
          }
          return false;
        },
        10000);
  }
  static bool IconSized(const XWindow& w) { return w.width <= 64 && w.height <= 64; }

 private:
  // Reads up to the first line end; "" when nothing came within timeoutMs.
  static std::string ReadLine(int fd, int timeoutMs) {
    std::string text;
    long long deadline = SteadyNowMs() + timeoutMs;
    for (;;) {
      long long left = deadline - SteadyNowMs();
      struct pollfd p = {fd, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return "";
      char c;
      ssize_t got = read(fd, &c, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return "";
      if (c == '\n') return text;
      text += c;
    }
  }

  // Whether w's parent is a window of the tray rather than the root.
  bool Embedded(const XWindow& w) {
    std::istringstream info(Tool({"xwininfo", "-children", "-id", w.id}));
    std::string line;
    while (std::getline(info, line)) {
      if (line.find("Parent window id:") != std::string::npos)
        return line.find("(the root window)") == std::string::npos;
    }
    return false;
  }

  std::string XDo(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Tool(command);
  }

  // Runs an X client against this display; its standard output ("" when it
  // failed or took more than ten seconds).
  std::string Tool(const std::vector<std::string>& command) {
    std::vector<std::string> args = command;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return "";
    std::vector<char*> argv = Pointers(args);
    std::vector<std::string> env = EnvironmentWith({"DISPLAY=" + display_});
    std::vector<char*> envp = Pointers(env);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 2);
      }
      execvpe(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(fds[1]);
    std::string out;
    long long deadline = SteadyNowMs() + 10000;
    bool timedOut = false;
    for (;;) {
      long long left = deadline - SteadyNowMs();
      struct pollfd p = {fds[0], POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
        timedOut = true;
        break;
      }
      char buffer[512];
      ssize_t got = read(fds[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      out.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    if (pid > 0 && timedOut) kill(pid, SIGKILL);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    bool ok = pid > 0 && !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return ok ? out : "";
  }

  std::string folder_;
  std::string why_;
  std::string display_;
  pid_t xvfb_ = -1;
  pid_t icewm_ = -1;
};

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
