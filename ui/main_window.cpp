#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cstring>

#include "app/control_service.h"
#include "net/ncid_service.h"
#include "app/session.h"
#include "base/app_context.h"
#include "base/log.h"
#include "base/session.h"
#include "base/front_end.h"
#include "box_owner.h"
#include "close_requests.h"
#include "dialog_units.h"
#include "dialogs.h"
#include "feed_server.h"
#include "history_window.h"
#include "list_actions.h"
#include "statistics_window.h"
#include "lists/list_edit.h"
#include "lists/list_files.h"
#include "modem/modem.h"
#include "platform/error.h"
#include "platform/feed_socket.h"
#include "qt_event_loop.h"
#include "qt_front_end.h"
#include "screening/call_driver.h"
#include "screening/call_tick.h"
#include "shown_text.h"
#include "tray.h"
#include "ui_main.h"

namespace {

QFont* gListFont = nullptr;
MainWindow* gCurrent = nullptr;

// Where each row keeps the bytes it was given.
constexpr int kRowBytesRole = Qt::UserRole;

// The menu bar's items (the form's actions) and their commands.
struct MenuItem {
  QAction* Ui::MainForm::*action;
  int id;  // MainCommand, or kCmdExit (tray.h), which the tray menu shares
};
constexpr MenuItem kMenuItems[] = {
    {&Ui::MainForm::actionBlockNumber, kCmdManualBlockNumber},
    {&Ui::MainForm::actionAddFriend, kCmdManualAddFriend},
    {&Ui::MainForm::actionBlockNamePattern, kCmdManualBlockNamePattern},
    {&Ui::MainForm::actionExit, kCmdExit},
    {&Ui::MainForm::actionBlockedNumbers, kCmdViewBlockedNumbers},
    {&Ui::MainForm::actionBlockedNames, kCmdViewBlockedNames},
    {&Ui::MainForm::actionFriends, kCmdViewFriends},
    {&Ui::MainForm::actionCallHistory, kCmdViewCallHistory},
    {&Ui::MainForm::actionStatistics, kCmdViewStatistics},
    {&Ui::MainForm::actionOptions, kCmdOptions},
    {&Ui::MainForm::actionScreening, kCmdScreening},
    {&Ui::MainForm::actionHelp, kCmdHelp},
    {&Ui::MainForm::actionAbout, kCmdAbout},
};

QtFrontEnd* InstalledQtFrontEnd() { return dynamic_cast<QtFrontEnd*>(&Front()); }

void ConnectMenu(QMenu* menu, MainWindow* window) {
  if (!menu) return;
  for (QAction* action : menu->actions()) {
    QObject::connect(action, &QAction::triggered, window,
                     [window, action] { window->Command(action->data().toInt()); });
  }
}

}  // namespace

int CreateListFont() {
  if (gListFont) return 1;
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::Monospace);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  // A height of 14 is the character cell (ascent and descent), as the
  // window system's fonts count it; find the face's size that fills it.
  int pixels = 14;
  font.setPixelSize(pixels);
  while (pixels > 6 && QFontMetrics(font).height() > 14) font.setPixelSize(--pixels);
  // And characters 10 pixels wide: stretch the face to that average width.
  int average = QFontMetrics(font).averageCharWidth();
  if (average > 0 && average != 10) font.setStretch(qBound(50, 1000 / average, 400));
  gListFont = new QFont(font);
  return 1;
}

void DeleteListFont() {
  delete gListFont;
  gListFont = nullptr;
}

const QFont* ListFont() { return gListFont; }

MainWindow* MainWindow::Current() { return gCurrent; }

MainWindow::MainWindow(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  // A captioned window with a system menu, a minimise box and a close box;
  // no maximise box, fixed in size.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(AppIcon());

  QWidget* client = new QWidget(this);
  // Of the form the window keeps the menu bar and the list alone.
  Ui::MainForm form;
  form.setupUi(client);
  setWindowTitle(client->windowTitle());
  menuBar_ = form.menu102;  // still a child of client, re-homed below
  list_ = form.list1002;

  QVBoxLayout* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(menuBar_);  // takes it out of the client
  layout->addWidget(client);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  ApplyDialogUnits(client);
  client->setFixedSize(client->size());
  // The size is final before the window is placed: one sized only as it
  // shows is placed by its client area on X11, where the frame comes later,
  // and the frame position saved at the tear-down would then move it up and
  // left by the frame at every start.
  adjustSize();

  list_->setFocusPolicy(Qt::StrongFocus);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->viewport()->installEventFilter(this);

  for (const MenuItem& item : kMenuItems) {
    QAction* action = form.*item.action;
    action->setData(item.id);
    connect(action, &QAction::triggered, this,
            [this, action] { Command(action->data().toInt()); });
  }

  scrollTimer_.setSingleShot(true);
  scrollTimer_.setInterval(0);
  connect(&scrollTimer_, &QTimer::timeout, this, [this] {
    if (listCount_ > 0) {
      list_->scrollToItem(list_->item(listCount_ - 1), QAbstractItemView::EnsureVisible);
    }
  });

  feed_ = new FeedServer(this);
  loop_ = new QtEventLoop(this);
  // The device is read on Qt's loop too: its nested loops (a box, a dialog)
  // still read it, and a call's lines skip the hand-over from a thread.
  driver_ = std::make_unique<CallDriver>(session_, loop_, CallDriver::kReadOnLoop);
  control_ = std::make_unique<ControlService>(loop_, session_);
  ncid_ = std::make_unique<NcidService>(loop_, session_);
}

MainWindow::~MainWindow() {
  if (!ended_) TearDown();
  if (gCurrent == this) gCurrent = nullptr;
}

bool MainWindow::Initialize() {
  gCurrent = this;
  if (QtFrontEnd* port = InstalledQtFrontEnd()) port->SetMainWindow(this);

  if (ListFont()) list_->setFont(*ListFont());

  move(session_.windowPlace.windowX, session_.windowPlace.windowY);
  show();
  raise();
  activateWindow();

  // Other processes' lines, taken from the moment the window exists, so a
  // sender that has seen "Running ..." is never told that no Vexor runs;
  // they are read once the window's loop runs. The program runs on without
  // them when the socket cannot be had, so this is logged, not shown.
  if (!feed_->Start()) LogFeedListenFailed();
  if (!control_->Start()) LogControlListenFailed();
  ncid_->Start();

  SubscribeCalls(&callTip_);
  driver_->Start();
  AnnounceRunning(session_);

  if (BuildTrayMenu()) ConnectMenu(TrayMenu(), this);
  if (BuildListMenu()) ConnectMenu(ListMenu(), this);

  // A close signal that came during start-up ends the run now that the
  // window exists, so that everything is saved the normal way.
  CloseRequestsAttach(this);
  return !ended_;
}

int MainWindow::Run() {
  if (!Initialize()) return 0;
  QEventLoop loop;
  connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
  if (!ended_) loop.exec();
  return result();
}

void MainWindow::AppendLine(const QByteArray& text) {
  if (ended_) return;
  QListWidgetItem* item = new QListWidgetItem(ShownText(text));
  // The list actions work on the bytes as they came, not on the picture. A
  // line shown byte for byte gives them back itself; only one shown as UTF-8
  // (fewer characters than bytes) keeps its bytes beside it.
  if (item->text().size() != text.size()) item->setData(kRowBytesRole, text);
  list_->insertItem(listCount_, item);
  // Bringing a row into view lays the whole list out again, far longer than
  // the row itself takes: once for the lines of one event, after them, so
  // that a blocked call's answer never waits for the list.
  if (!scrollTimer_.isActive()) scrollTimer_.start();
  listCount_++;
  while (listCount_ > kListLinesKept) DropOldestLine();
}

void MainWindow::DropOldestLine() {
  delete list_->takeItem(0);
  listCount_--;
  // The row a list menu was opened on moves up with the rest; once it has
  // gone, the menu's command finds no row and does nothing.
  if (selectedItem_ > 0) {
    selectedItem_--;
  } else if (selectedItem_ == 0) {
    selectedItem_ = -1;
  }
}

void MainWindow::CallTip::CallCompleted(const CallOutcome& outcome) {
  char tip[128];
  FormatCallTip(outcome.callCount, tip);
  TraySetTip(tip);
}

int MainWindow::RowAt(int viewportY) const {
  int count = list_->count();
  if (count == 0) return -1;
  QModelIndex top = list_->indexAt(QPoint(0, 0));
  int first = top.isValid() ? top.row() : 0;
  for (int row = first; row < count; row++) {
    QRect rect = list_->visualItemRect(list_->item(row));
    if (!rect.isValid()) return -1;
    if (rect.top() <= viewportY && rect.top() + rect.height() > viewportY) return row;
    if (rect.top() > viewportY) return -1;  // rows only go down from here
  }
  return -1;
}

int MainWindow::ListRightClick(const QPoint& globalPos) {
  // Rows are measured in the list's own client area, so the distance is
  // taken from there too: a click on a row's last pixels is that row.
  int y = list_->viewport()->mapFromGlobal(globalPos).y();
  int row = RowAt(y);
  if (row < 0) return -1;
  selectedItem_ = row;
  if (QMenu* menu = ListMenu()) menu->exec(globalPos);
  return row;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    QMouseEvent* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
      ListRightClick(mouse->globalPosition().toPoint());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void MainWindow::Command(int id) {
  if (ended_) return;
  switch (id) {
    case kCmdExit:
      LogMessage("Program end message received.", kLogFile);
      done(0);
      return;
    case kCmdOptions:
      RunOptionsDialog(this, &session_);
      return;
    case kCmdScreening:
      RunScreeningDialog(this, &session_);
      return;
    case kCmdViewBlockedNumbers:
      RunViewListDialog(this, session_, session_.app.blockedNumbers);
      return;
    case kCmdViewBlockedNames:
      RunViewListDialog(this, session_, session_.app.blockedNames);
      return;
    case kCmdViewFriends:
      RunViewListDialog(this, session_, session_.app.friends);
      return;
    case kCmdViewCallHistory:
      ShowCallHistory(this, session_);
      return;
    case kCmdViewStatistics:
      ShowStatistics(this, session_);
      return;
    case kCmdHelp:
      ShowHelp(this);
      return;
    case kCmdManualBlockNumber: {
      BoxOwnerScope over(this);
      AddBlockedNumber(session_, RowText());
      return;
    }
    case kCmdManualAddFriend: {
      BoxOwnerScope over(this);
      AddFriend(session_, RowText());
      return;
    }
    case kCmdManualBlockNamePattern: {
      char pattern[kNamePatternMax + 1];
      if (RunNamePatternDialog(this, pattern)) {
        BoxOwnerScope over(this);
        AddBlockedNamePattern(session_, pattern);
      }
      return;
    }
    case kCmdAbout:
      ShowAboutBox(this);
      return;
    case kCmdShow:
      showNormal();
      return;
    default:
      if (!IsListAction(id)) return;
  }

  QListWidgetItem* item = list_->item(selectedItem_);
  if (!item) return;
  // The list actions work on the bytes as they came, not on the picture.
  const QVariant bytes = item->data(kRowBytesRole);
  RunListAction(session_, id, bytes.isValid() ? bytes.toByteArray() : item->text().toLatin1(), this);
}

void MainWindow::CloseAsCloseBox() {
  if (ended_) return;
  LogMessage("Program close message received.", kLogFile);
  done(0);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  CloseAsCloseBox();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void MainWindow::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
      !ended_) {
    Minimised();
  }
}

void MainWindow::Minimised() {
  // Without a tray the window stays an ordinary minimised window, or the
  // user could never bring it back.
  if (!TrayAvailable()) return;
  // Hidden once the minimise has run its course: showMinimized() shows the
  // window again right after the state change.
  QTimer::singleShot(0, this, [this] {
    if (!ended_ && (windowState() & Qt::WindowMinimized)) IntoTray();
  });
}

void MainWindow::IntoTray() {
  hide();
  TrayAdd(this);
  char tip[128];
  FormatCallTip(session_.app.callCount, tip);
  TraySetTip(tip);
}

void MainWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Lines added while the window was in the tray are in view when it comes back.
  if (list_->count() > 0) list_->scrollToItem(list_->item(list_->count() - 1));
}

void MainWindow::TearDown() {
  // The close takes what is left.
  driver_->Stop();
  UnsubscribeCalls(&callTip_);
  // Only a window shown in its normal state has a position worth keeping;
  // one in the tray (or minimised) keeps the one it started with.
  if (isVisible() && !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
    QPoint position = pos();
    session_.windowPlace.windowX = position.x() < 0 ? 0 : position.x();
    session_.windowPlace.windowY = position.y() < 0 ? 0 : position.y();
  }
  TrayDelete(this);
  feed_->Stop();
  control_->Stop();
  ncid_->Stop();
  CloseRequestsAttach(nullptr);
  // The list is gone with the window: later lines (shutdown's) reach the
  // log file only, and no box is owned by a window that no longer exists.
  if (QtFrontEnd* port = InstalledQtFrontEnd()) port->SetMainWindow(nullptr);
  ended_ = true;
}

void MainWindow::done(int result) {
  if (ended_) return;
  TearDown();
  QDialog::done(result);
}
