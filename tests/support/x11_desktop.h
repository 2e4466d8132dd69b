// An X server of a test's own (Xvfb) with a window manager that has a tray
// (icewm), worked as a person works a desktop: through the X server's own
// pointer and keyboard (xdotool). The display number is the first free one
// (Xvfb picks it), so cases run side by side.
//
// The waits below poll with sleeps: for a program of another process. A test
// whose windows are its own (a Qt Test program on this display) waits with
// its own event loop and uses the single steps (XDo, Click, Key).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct XWindow {
  std::string id;
  int x = 0, y = 0, width = 0, height = 0;
  // The same window, wherever it is now.
  bool operator==(const XWindow& other) const { return id == other.id; }
};

class X11Desktop {
 public:
  // Starts Xvfb, then icewm with folder as its home (it neither reads nor
  // writes the user's settings); their output goes into folder.
  explicit X11Desktop(const std::string& folder);
  ~X11Desktop();
  X11Desktop(const X11Desktop&) = delete;
  X11Desktop& operator=(const X11Desktop&) = delete;

  bool ServerUp() const { return !display_.empty(); }
  const std::string& Why() const { return why_; }
  const std::string& Display() const { return display_; }

  // The window manager runs and its tray is there to take icons.
  ::testing::AssertionResult WaitForTray();

  // The windows of the program of that X class name ("vexor" unless told)
  // that are on the screen now (its main window, the tray icon, an open
  // menu), with their places in screen pixels.
  std::vector<XWindow> ProgramWindows(const std::string& className = "vexor");
  // Waits for a window of the program that pick accepts; false after timeoutMs.
  bool WaitForWindow(const std::function<bool(const XWindow&)>& pick, XWindow* found,
                     int timeoutMs = 10000);

  // A press and release of button (1 left, 3 right) at x, y.
  void Click(int x, int y, int button);
  void ClickMiddleOf(const XWindow& w, int button);
  void Minimise(const XWindow& w);
  void Move(const XWindow& w, int x, int y);
  // Gives w the keyboard; false when the window manager did not within 10 s.
  bool Activate(const XWindow& w);
  void Key(const std::string& keys);

  // Waits for the program's icon to sit in the tray, where the clicks go to
  // it: the icon's window is mapped on the root at first (Qt maps it before
  // the tray has taken it in), and the tray may still place it after that.
  bool WaitForTrayIcon(XWindow* icon);
  static bool IconSized(const XWindow& w) { return w.width <= 64 && w.height <= 64; }

  // xdotool with these arguments on this display; its standard output ("" when
  // it failed or took more than ten seconds).
  std::string XDo(const std::vector<std::string>& arguments);
  // Any X client on this display, the same way.
  std::string Tool(const std::vector<std::string>& command);

 private:
  // Whether w's parent is a window of the tray rather than the root.
  bool Embedded(const XWindow& w);

  std::string folder_;
  std::string why_;
  std::string display_;
  pid_t xvfb_ = -1;
  pid_t icewm_ = -1;
};
