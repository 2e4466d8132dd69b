#include "support/x11_desktop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// Reads up to the first line end; "" when nothing came within timeoutMs.
std::string ReadLine(int fd, int timeoutMs) {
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

}  // namespace

X11Desktop::X11Desktop(const std::string& folder) : folder_(folder) {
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
X11Desktop::~X11Desktop() {
  End(icewm_);
  End(xvfb_);
}

// The window manager runs and its tray is there to take icons.
::testing::AssertionResult X11Desktop::WaitForTray() {
  if (WaitUntil([this] { return !XDo({"search", "--name", "^SystemTray$"}).empty(); }, 15000))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "icewm shows no tray on " << display_ << " (scripts/install-deps installs it)\n"
         << ReadFileBytes(folder_ + "/icewm.txt");
}

// The program's windows that are on the screen now (its main window, the
// tray icon, an open menu), with their places in screen pixels.
std::vector<XWindow> X11Desktop::ProgramWindows(const std::string& className) {
  std::vector<XWindow> windows;
  std::istringstream ids(XDo({"search", "--onlyvisible", "--classname", "^" + className + "$"}));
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
bool X11Desktop::WaitForWindow(const std::function<bool(const XWindow&)>& pick, XWindow* found,
                               int timeoutMs) {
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
void X11Desktop::Click(int x, int y, int button) {
  XDo({"mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
}
void X11Desktop::ClickMiddleOf(const XWindow& w, int button) {
  Click(w.x + w.width / 2, w.y + w.height / 2, button);
}
void X11Desktop::Minimise(const XWindow& w) { XDo({"windowminimize", w.id}); }
void X11Desktop::Move(const XWindow& w, int x, int y) {
  XDo({"windowmove", w.id, std::to_string(x), std::to_string(y)});
}
// Gives w the keyboard; false when the window manager did not within 10 s.
bool X11Desktop::Activate(const XWindow& w) {
  XDo({"windowactivate", w.id});
  return WaitUntil([&] { return XDo({"getactivewindow"}) == w.id + "\n"; }, 10000);
}
void X11Desktop::Key(const std::string& keys) { XDo({"key", "--clearmodifiers", keys}); }

// Waits for the program's icon to sit in the tray, where the clicks go to
// it: the icon's window is mapped on the root at first (Qt maps it before
// the tray has taken it in), and the tray may still place it after that.
bool X11Desktop::WaitForTrayIcon(XWindow* icon) {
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

// Whether w's parent is a window of the tray rather than the root.
bool X11Desktop::Embedded(const XWindow& w) {
  std::istringstream info(Tool({"xwininfo", "-children", "-id", w.id}));
  std::string line;
  while (std::getline(info, line)) {
    if (line.find("Parent window id:") != std::string::npos)
      return line.find("(the root window)") == std::string::npos;
  }
  return false;
}

std::string X11Desktop::XDo(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {"xdotool"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return Tool(command);
}

// Runs an X client against this display; its standard output ("" when it
// failed or took more than ten seconds).
std::string X11Desktop::Tool(const std::vector<std::string>& command) {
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
