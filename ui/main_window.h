// The main window: the "MAIN" dialog that runs for the whole session. Its
// list shows every status line, every received line and every call; its
// menus dispatch the commands; its timers drive the call processing tick;
// minimised it hides behind the tray icon; it takes lines from other
// processes through the feed socket, and vexor-ctl's requests through the
// control socket.
//
// One at a time. Start-up makes it and runs it (Run) until File > Exit, the
// tray menu's Exit, the close box, or SIGTERM/SIGINT/SIGHUP (which close it
// exactly as the close box does) ends it; the tear-down then saves the
// window position into gApp. gApp.mainWindow, listCount and selectedItem are
// its fields.
//
// Lines are screened as they arrive: while the window runs it is the line
// queue's line-queued hook, which posts it one wake-up (any thread, folded
// while one is pending); the wake-up, the deadline of a call held for its
// late name and the one-second tick all run the call tick's line handling on
// the UI thread, one at a time, never inside a box opened by one of them.
//
// UI thread only, but for the hook. Lines from other threads reach
// AppendLine through the QtFrontEnd's queued hand-over (ui/qt_front_end.h).
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPoint>
#include <QTimer>

#include <atomic>
#include <memory>

class ControlService;
class FeedServer;
class QtEventLoop;
class QListWidget;
class QMenuBar;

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
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Initialisation: status lines, timers, menus, the feed socket; shows the
  // window. False when the window cannot run (it has ended itself).
  bool Initialize();
  // Initialize, then the window's own loop until it ends. Its result: 0.
  int Run();
  bool Ended() const { return ended_; }

  // Appends one line to the list (UI thread), shown as ShownText shows it;
  // past kListLinesKept lines the oldest goes, and listCount and
  // selectedItem follow the rows that stay.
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
  void Tick();
  // Lives on the UI thread; every event posted to it is a wake-up, so the
  // event, made on another thread, is never looked at.
  class Waker : public QObject {
   public:
    explicit Waker(MainWindow* window) : window_(window) {}

   protected:
    void customEvent(QEvent*) override { window_->Woken(); }

   private:
    MainWindow* window_;
  };

  // The line-queued hook: any thread.
  static void LinesQueued(void* window);
  void Wake();
  void Woken();
  void TakeLines();
  // After the line handling ran: again soon when it left lines, and the
  // hold timer set to the held call's deadline (or stopped).
  void AfterLines(int more);

  QMenuBar* menuBar_ = nullptr;
  QListWidget* list_ = nullptr;
  FeedServer* feed_ = nullptr;
  // vexor-ctl's socket, on a loop of its own.
  QtEventLoop* controlLoop_ = nullptr;
  std::unique_ptr<ControlService> control_;
  QTimer callTimer_;
  QTimer reinitTimer_;
  QTimer holdTimer_;
  QTimer scrollTimer_;  // the newest row into view, once the lines of an event are in
  // A wake-up is posted and not yet taken; with waker_ (posted to), the only
  // members other threads touch.
  std::atomic<bool> wakePosted_{false};
  Waker waker_{this};
  // The tick or the line handling runs (a box it shows may run a nested loop).
  bool inTick_ = false;
  // A wake-up came while they ran: take the lines once more after them.
  bool takeAgain_ = false;
  bool ended_ = false;
};
