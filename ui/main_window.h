// The main window: the "MAIN" dialog that runs for the whole session. Its
// list shows every status line, every received line and every call; its
// menus dispatch the commands; it hosts the call driver
// (screening/call_driver.h) on Qt's event loop; minimised it hides behind
// the tray icon, whose tip follows the calls (base/call_events.h); it takes
// lines from other processes through the feed socket, and vexor-ctl's
// requests through the control socket.
//
// One at a time. Start-up makes it and runs it (Run) until File > Exit, the
// tray menu's Exit, the close box, or SIGTERM/SIGINT/SIGHUP (which close it
// exactly as the close box does) ends it. It serves the session start-up
// hands it (base/session.h) and takes its position from the session's
// window place as it opens, and the tear-down
// gives it back there for the settings to save. The list's count and the row
// a list menu was opened on are its own; Current() is the running window.
//
// Lines are screened as they arrive: the driver runs from the end of the
// initialisation to the tear-down (the rules of when it takes lines are
// its own).
//
// UI thread only. Lines from other threads reach AppendLine through the
// QtFrontEnd's queued hand-over (ui/qt_front_end.h).
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPoint>
#include <QTimer>

#include <memory>

#include "base/call_events.h"

class CallDriver;
class ControlService;
class NcidService;
class FeedServer;
class QtEventLoop;
class QListWidget;
class QMenuBar;
struct Session;

// Command ids of menu 102, written here only: the form (resources/main.ui)
// names its actions, the window gives each its id (the tray and list menus'
// ids, Exit's among them, are in tray.h).
enum MainCommand {
  kCmdOptions = 40002,
  kCmdScreening = 40003,
  kCmdViewBlockedNumbers = 40010,
  kCmdViewBlockedNames = 40011,
  kCmdViewFriends = 40013,
  kCmdHelp = 40015,
  kCmdManualBlockNumber = 40019,
  kCmdManualAddFriend = 40023,
  kCmdManualBlockNamePattern = 40024,
  kCmdAbout = 40026,
  kCmdViewCallHistory = 40027,
  kCmdViewStatistics = 40028,
};

// The list's fixed-pitch font: "Courier New" (the monospace face the
// desktop maps it to), 14 pixels high, characters 10 pixels wide.
int CreateListFont();  // 1 (a font can always be had here)
void DeleteListFont();
const QFont* ListFont();  // nullptr when none was created

// The list keeps the newest lines only, so a run of months cannot grow
// without bound; the program log keeps every line.
constexpr int kListLinesKept = 10000;

class MainWindow : public QDialog {
 public:
  // The window serves session, which outlives it.
  explicit MainWindow(Session& session, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Initialisation: status lines, timers, menus, the feed socket; shows the
  // window. False when the window cannot run (it has ended itself).
  bool Initialize();
  // Initialize, then the window's own loop until it ends. Its result: 0.
  int Run();
  bool Ended() const { return ended_; }

  // Appends one line to the list (UI thread), shown as ShownText shows it;
  // past kListLinesKept lines the oldest goes, and ListCount and
  // SelectedItem follow the rows that stay.
  void AppendLine(const QByteArray& text);
  // Carries out one command of the menus.
  void Command(int id);
  // A right click on the list at globalPos (screen pixels): the row hit, or
  // -1 when none (no menu then). With a hit the list menu opens there.
  int ListRightClick(const QPoint& globalPos);
  // Ends the window as its close box does (also for the close signals).
  void CloseAsCloseBox();

  QListWidget* List() const { return list_; }
  QMenuBar* Menu() const { return menuBar_; }
  FeedServer* Feed() const { return feed_; }
  // The rows the window has put into its list.
  int ListCount() const { return listCount_; }
  // The row the list menu's commands work on: the one it was last opened
  // on, -1 once that row has gone.
  int SelectedItem() const { return selectedItem_; }
  void SetSelectedItem(int row) { selectedItem_ = row; }

  // The running main window, or nullptr.
  static MainWindow* Current();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  // Escape and Enter neither close nor change the window.
  void reject() override {}
  void accept() override {}
  // Ends the window: tear-down first, then the dialog's own end.
  void done(int result) override;

 private:
  int RowAt(int viewportY) const;
  void TearDown();
  void DropOldestLine();
  void Minimised();
  void IntoTray();
  // The tray tip of each call.
  class CallTip : public CallSubscriber {
   public:
    void CallCompleted(const CallOutcome& outcome) override;
  };

  Session& session_;
  QMenuBar* menuBar_ = nullptr;
  QListWidget* list_ = nullptr;
  int listCount_ = 0;
  int selectedItem_ = 0;
  FeedServer* feed_ = nullptr;
  // The call driver's loop, and vexor-ctl's socket's.
  QtEventLoop* loop_ = nullptr;
  std::unique_ptr<CallDriver> driver_;
  std::unique_ptr<ControlService> control_;
  std::unique_ptr<NcidService> ncid_;
  CallTip callTip_;
  QTimer scrollTimer_;  // the newest row into view, once the lines of an event are in
  bool ended_ = false;
};
