// The main window: its start-up lines online (against the modem simulator)
// and offline, the command table, Escape and Enter, the two ways to close,
// the right-click hit test and the list menu leading to an insertion, the
// window position at tear-down, and lines handed over from another thread.
#include <QCloseEvent>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

#include "about_help.h"
#include "close_requests.h"
#include "gui_support.h"
#include "lists/memfile.h"
#include "modem/modem.h"
#include "modem/serial_port.h"
#include "support/modemsim_fixture.h"
#include "support/other_user.h"

namespace {

const char kCallLine[] = "6135550123                03/21/24  14:05  SMITH JOHN";

QPoint RowCentre(MainWindow& window, int row) {
  QRect rect = window.List()->visualItemRect(window.List()->item(row));
  return window.List()->viewport()->mapToGlobal(rect.center());
}

// Shows a box from inside the line handling: a listener of the call events
// runs while its call is being completed, so the first call's listener runs
// a nested loop for a while, as a box would, and lets whatever that loop
// runs happen.
class BoxInTipPort : public TestPort, public CallSubscriber {
 public:
  BoxInTipPort() { SubscribeCalls(this); }
  ~BoxInTipPort() override { UnsubscribeCalls(this); }
  void CallCompleted(const CallOutcome&) override {
    if (boxShown) return;
    boxShown = true;
    if (whileOpen) whileOpen();
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    if (atClose) atClose();
  }
  bool boxShown = false;
  std::function<void()> whileOpen;
  std::function<void()> atClose;
};

int RowIndex(const std::vector<std::string>& rows, const std::string& text) {
  auto at = std::find(rows.begin(), rows.end(), text);
  return at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
}

const char kLostModem[] =
    "Modem connection lost: calls are no longer screened until Vexor is restarted.";

QUrl gOpenedUrl;
bool RecordUrl(const QUrl& url) {
  gOpenedUrl = url;
  return true;
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { world_ = std::make_unique<GuiWorld>(); }
  void cleanup() {
    world_->Close();
    world_.reset();
  }

  void startupLinesOffline_data() {
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("friends");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all loaded")
        << "4165550101  03/21/24  A\r\n4165550102  03/21/24  B\r\n"
        << "SPAMMER\r\n"
        << "9055550199  03/22/24  MOM\r\n"
        << QStringList{"Database loaded, 2 blocked numbers", "Database loaded, 1 blocked names",
                       "Database loaded, 1 friends", "Running Offline"};
    QTest::newRow("present but empty")
        << "" << "" << ""
        << QStringList{"Blocked numbers database not loaded", "Blocked names database not loaded",
                       "Friends database not loaded", "Running Offline"};
  }
  void startupLinesOffline() {
    QFETCH(QString, numbers);
    QFETCH(QString, names);
    QFETCH(QString, friends);
    QFETCH(QStringList, expected);
    world_->Write("block_numbers.txt", numbers.toStdString());
    world_->Write("block_names.txt", names.toStdString());
    world_->Write("friend_numbers.txt", friends.toStdString());
    world_->Open(true);
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    QStringList rows;
    for (const auto& r : Rows(window)) rows << QString::fromStdString(r);
    QCOMPARE(rows, expected);
    QCOMPARE(window.ListCount(), 4);
    // Every row is stamped with the time it was logged.
    QVERIFY(QRegularExpression("^\\[\\d\\d:\\d\\d:\\d\\d\\] ")
                .match(window.List()->item(0)->text())
                .hasMatch());
    QCOMPARE(window.windowTitle(), QString("Vexor"));
    QCOMPARE(window.pos(), QPoint(40, 30));
  }

  void startupLinesOnline() {
    world_->Open(false);
    Session& session = world_->session;
    ModemSim sim(world_->dir.path());
    QVERIFY(OpenTheModem(sim));

    {
      MainWindow window(session);
      QVERIFY(window.Initialize());
      std::vector<std::string> rows = Rows(window);
      QVERIFY(rows.size() >= 5);
      QCOMPARE(rows[0], std::string("Modem detected on COM2"));
      QCOMPARE(rows[1], std::string("Blocked numbers database not loaded"));
      QCOMPARE(rows[4], std::string("Running Online"));
      // The identification request went out during initialisation...
      QVERIFY(sim.WaitFor("host", "ATI0", 3000));
      // ...and its reply shows through the tick.
      QTRY_VERIFY_WITH_TIMEOUT(
          [&] {
            for (const auto& r : Rows(window))
              if (r == "MODEMSIM caller-ID modem simulator") return true;
            return false;
          }(),
          5000);
      window.Command(kCmdExit);
    }
    Modem_Close(&session.app);
  }

  // Online, the window reads the modem on its own loop, in a user's box as
  // anywhere: a call that rings while a dialog is open is read, screened
  // and answered without waiting for the dialog.
  void theModemIsReadOnTheLoopEvenInsideAUsersBox() {
    world_->Write("block_names.txt", "SPAMMER\r\n");
    world_->Open(false);
    Session& session = world_->session;
    ModemSim sim(world_->dir.path());
    QVERIFY(OpenTheModem(sim));
    {
      MainWindow window(session);
      QVERIFY(window.Initialize());
      QCOMPARE(SerialReadingHere(), 1);
      QCOMPARE(session.app.rxThread.load(), nullptr);
      QDialog box(&window);
      std::string rung;
      bool answeredWhileOpen = false;
      QTimer poll;
      QElapsedTimer open;
      QObject::connect(&poll, &QTimer::timeout, &box, [&] {
        answeredWhileOpen = sim.Count("host", "ATH1") > 0;
        if (answeredWhileOpen || open.elapsed() > 5000) box.done(0);
      });
      QTimer::singleShot(0, &box, [&] { rung = sim.Command("ring 4165550100 SPAMMER"); });
      open.start();
      poll.start(10);
      box.exec();
      QCOMPARE(rung.rfind("ok", 0), 0u);
      QVERIFY(answeredWhileOpen);
      std::vector<std::string> rows = Rows(window);
      QVERIFY(RowIndex(rows, "Blocked Name: SPAMMER") >= 0);
      window.Command(kCmdExit);
    }
    Modem_Close(&session.app);
  }

  // A run-time folder of ours that is not private (opened to others, or
  // another user's, which only root can make here) keeps vexor-send out:
  // the user sees that in the list, the log has the details.
  void feedFolderNotPrivateIsShown() {
    QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
    std::string cache = world_->dir.File("cache");
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(cache));
    std::string folder = cache + "/vexor";
    QCOMPARE(mkdir(cache.c_str(), 0700), 0);
    QCOMPARE(mkdir(folder.c_str(), 0700), 0);
    std::vector<int> otherUids = {-1};
    OtherUser other;
    if (other.Available()) otherUids.push_back(static_cast<int>(other.Uid()));
    for (int uid : otherUids) {
      if (uid < 0) {
        chmod(folder.c_str(), 0755);
      } else {
        chmod(folder.c_str(), 0700);
        QCOMPARE(chown(folder.c_str(), uid, uid), 0);
      }
      world_->Open(true);
      {
        MainWindow window(world_->session);
        QVERIFY(window.Initialize());
        std::vector<std::string> rows = Rows(window);
        QVERIFY(!rows.empty());
        QCOMPARE(rows[0], "vexor-send cannot reach Vexor: " + folder +
                              " is not this user's private folder");
        QVERIFY(world_->Logged("FeedListen: cannot listen at " + folder +
                               "/vexor.sock, return code 13"));
        window.Command(kCmdExit);
      }
      world_->Close();
    }
    for (auto [name, saved] : {std::pair{"XDG_RUNTIME_DIR", savedRuntime},
                               std::pair{"XDG_CACHE_HOME", savedCache}}) {
      if (saved.isNull()) {
        qunsetenv(name);
      } else {
        qputenv(name, saved);
      }
    }
  }

  void commandTable() {
    world_->Write("block_numbers.txt", "4165550101  03/21/24  A\r\n");
    world_->Write("block_names.txt", "SPAMMER\r\n");
    world_->Write("friend_numbers.txt", "9055550199  03/22/24  MOM\r\n");
    world_->Open(true);
    Session& session = world_->session;
    SetHelpUrlOpener(RecordUrl);
    MainWindow window(session);
    QVERIFY(window.Initialize());
    TestPort& port = world_->port;

    // Unknown ids, and the dialog's own OK and Cancel, change nothing.
    for (int id : {1, 2, 0, 40000, 41014}) window.Command(id);
    QVERIFY(!window.Ended());
    QVERIFY(port.boxes.empty());

    // About: the version box, owned by the window, no icon.
    window.Command(kCmdAbout);
    QCOMPARE(port.boxes.size(), size_t(1));
    QVERIFY(port.boxes[0].text.rfind("VEXOR version ", 0) == 0);
    QCOMPARE(port.boxes[0].owner, static_cast<QWidget*>(&window));
    QCOMPARE(port.boxes[0].icon, BOX_ICON_NONE);

    // Help: the page beside the executable, or the purpose box.
    gOpenedUrl = QUrl();
    port.boxes.clear();
    window.Command(kCmdHelp);
    QVERIFY(gOpenedUrl.isValid() || port.boxes.size() == 1);

    // Add manually: the add dialog, in the right variant, with no row,
    // over the window.
    window.Command(kCmdManualBlockNumber);
    window.Command(kCmdManualAddFriend);
    QCOMPARE(port.manual.size(), size_t(2));
    QCOMPARE(port.manual[0].variant, MANUAL_BLOCK_NUMBER);
    QCOMPARE(port.manual[1].variant, MANUAL_FRIEND);
    QCOMPARE(port.manual[0].owner, static_cast<QWidget*>(&window));
    QCOMPARE(port.manual[1].owner, static_cast<QWidget*>(&window));

    // The three viewers, the options and the screening are modal dialogs
    // owned by the window.
    for (int id : {int(kCmdViewBlockedNumbers), int(kCmdViewBlockedNames), int(kCmdViewFriends),
                   int(kCmdOptions), int(kCmdScreening)}) {
      bool seen = false;
      QWidget* owner = nullptr;
      WhenModalOrPopup([&seen, &owner](QWidget* up) {
        seen = up != nullptr;
        owner = up ? up->parentWidget() : nullptr;
        if (auto* dialog = qobject_cast<QDialog*>(up)) dialog->reject();
      });
      window.Command(id);
      QVERIFY2(seen, qPrintable(QString("no dialog for %1").arg(id)));
      QCOMPARE(owner, static_cast<QWidget*>(&window));
    }

    // A list that is not available is said so instead.
    MemFile* names = session.app.blockedNames;
    session.app.blockedNames = nullptr;
    port.boxes.clear();
    window.Command(kCmdViewBlockedNames);
    QCOMPARE(port.boxes.size(), size_t(1));
    QCOMPARE(port.boxes[0].text, std::string("Database not available"));
    // Over the viewer that said it (gone by now), not the window.
    QVERIFY(port.boxes[0].owner);
    QVERIFY(port.boxes[0].owner != static_cast<QWidget*>(&window));
    session.app.blockedNames = names;

    // Once a command is over, a box the core raises of its own stands over
    // no window.
    port.boxes.clear();
    ShowBox("No modem detected.", BOX_ICON_ERROR);
    QCOMPARE(port.boxes.size(), size_t(1));
    QCOMPARE(port.boxes[0].owner, static_cast<QWidget*>(nullptr));

    // Show restores a minimised window.
    window.showMinimized();
    window.Command(kCmdShow);
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    QVERIFY(!window.Ended());

    // Exit ends the window and says so in the log.
    window.Command(kCmdExit);
    QVERIFY(window.Ended());
    QVERIFY(world_->Logged("Program end message received."));
    QVERIFY(!world_->Logged("Program close message received."));
    SetHelpUrlOpener(nullptr);
  }

  void menuBarItemsAndIds() {
    world_->Open(true);
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    QList<QAction*> top = window.Menu()->actions();
    QCOMPARE(top.size(), 3);
    QCOMPARE(top[0]->text(), QString("&File"));
    QCOMPARE(top[1]->text(), QString("&View"));
    QCOMPARE(top[2]->text(), QString("&Help"));
    QMenu* file = top[0]->menu();
    QCOMPARE(MenuTexts(file), (QStringList{"-", "&Add Manually", "-", "&Exit"}));
    // The leading separator keeps its place; menus fold it away by default.
    QVERIFY(file->actionGeometry(file->actions()[0]).height() > 0);
    QMenu* manual = file->actions()[1]->menu();
    QCOMPARE(MenuTexts(manual),
             (QStringList{"&Block A Number", "Add A &Friend", "Block Name &Pattern"}));
    QCOMPARE(MenuTexts(top[1]->menu()),
             (QStringList{"&Blocked Numbers", "Blocked &Names", "&Friends", "-", "Call &History",
                          "S&tatistics", "-", "&Options", "&Screening"}));
    QCOMPARE(MenuTexts(top[2]->menu()), (QStringList{"&Help", "&About"}));
    auto id = [](QMenu* menu, int index) { return menu->actions()[index]->data().toInt(); };
    QCOMPARE(id(file, 3), 40001);
    QCOMPARE(id(manual, 0), 40019);
    QCOMPARE(id(manual, 1), 40023);
    QCOMPARE(id(manual, 2), 40024);
    QCOMPARE(id(top[1]->menu(), 0), 40010);
    QCOMPARE(id(top[1]->menu(), 1), 40011);
    QCOMPARE(id(top[1]->menu(), 2), 40013);
    QCOMPARE(id(top[1]->menu(), 4), 40027);
    QCOMPARE(id(top[1]->menu(), 5), 40028);
    QCOMPARE(id(top[1]->menu(), 7), 40002);
    QCOMPARE(id(top[1]->menu(), 8), 40003);
    QCOMPARE(id(top[2]->menu(), 0), 40015);
    QCOMPARE(id(top[2]->menu(), 1), 40026);

    // Choosing File > Exit through the menu item ends the window.
    file->actions()[3]->trigger();
    QVERIFY(window.Ended());
  }

  void fixedSizeAndFont() {
    world_->Open(true);
    CreateListFont();
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    QFontMetrics metrics(window.List()->font());
    QCOMPARE(metrics.horizontalAdvance('i'), metrics.horizontalAdvance('W'));
    QCOMPARE(window.List()->font().family(), QString("Courier New"));
    QVERIFY(QFontMetrics(window.List()->font()).height() <= 14);
    // The list holds the client area below the menu, framed by its group box.
    QVERIFY(window.List()->geometry().width() > 400);
    QVERIFY(window.List()->y() > 0);
    window.Command(kCmdExit);
    DeleteListFont();
  }

  void escapeAndEnterDoNothing() {
    world_->Open(true);
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    for (QWidget* target : {static_cast<QWidget*>(&window), static_cast<QWidget*>(window.List())}) {
      QTest::keyClick(target, Qt::Key_Escape);
      QTest::keyClick(target, Qt::Key_Return);
      QTest::keyClick(target, Qt::Key_Enter);
    }
    QVERIFY(!window.Ended());
    QVERIFY(window.isVisible());
    QCOMPARE(window.ListCount(), 4);
  }

  void closeBoxLogsCloseMessage() {
    world_->Open(true);
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    QSignalSpy finished(&window, &QDialog::finished);
    QVERIFY(window.close());
    QVERIFY(window.Ended());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished[0][0].toInt(), 0);
    QVERIFY(world_->Logged("Program close message received."));
    QVERIFY(!world_->Logged("Program end message received."));
  }

  void closeRequestDismissesDialogsFirst() {
    world_->Open(true);
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    // A signal while a dialog of ours is open: the dialog goes, then the
    // window ends as by its close box.
    QTimer::singleShot(100, [] { CloseRequestNow(); });
    QDialog child(&window);
    child.exec();
    QTRY_VERIFY_WITH_TIMEOUT(window.Ended(), 3000);
    QVERIFY(world_->Logged("Program close message received."));
    CloseRequestsRemove();
  }

  void rightClickHitTest() {
    world_->Open(true);
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());  // four status rows
    window.SetSelectedItem(77);

    // On a row: that row, and the list menu opens at the cursor.
    for (int row : {0, 2, 3}) {
      QString first;
      WhenModalOrPopup([&first](QWidget* up) {
        if (auto* menu = qobject_cast<QMenu*>(up)) {
          first = menu->actions().value(0)->text();
          menu->close();
        }
      });
      QCOMPARE(window.ListRightClick(RowCentre(window, row)), row);
      QCOMPARE(window.SelectedItem(), row);
      QCOMPARE(first, QString("&Block Number"));
    }
    // The last pixel line of a row is still that row.
    QRect rect = window.List()->visualItemRect(window.List()->item(1));
    QPoint bottom = window.List()->viewport()->mapToGlobal(QPoint(5, rect.bottom()));
    WhenModalOrPopup([](QWidget* up) { if (up) up->close(); });
    QCOMPARE(window.ListRightClick(bottom), 1);

    // Below the last row: no row, no menu, selectedItem kept.
    window.SetSelectedItem(1);
    QRect last = window.List()->visualItemRect(window.List()->item(3));
    QPoint below = window.List()->viewport()->mapToGlobal(QPoint(5, last.bottom() + 10));
    QCOMPARE(window.ListRightClick(below), -1);
    QCOMPARE(window.SelectedItem(), 1);
    QVERIFY(!QApplication::activePopupWidget());
  }

  void rightClickOnEmptyList() {
    world_->Open(true);
    MainWindow window(world_->session);  // not initialised: no rows yet
    window.show();
    window.SetSelectedItem(5);
    QCOMPARE(window.ListRightClick(window.List()->viewport()->mapToGlobal(QPoint(5, 5))), -1);
    QCOMPARE(window.SelectedItem(), 5);
  }

  void listMenuBlocksTheCallsNumber() {
    world_->Open(true);
    Session& session = world_->session;
    MainWindow window(session);
    QVERIFY(window.Initialize());
    window.AppendLine(kCallLine);
    int row = window.List()->count() - 1;
    TestPort& port = world_->port;
    port.manualAnswer = [](ManualVariant, CallRecord*) { return 1; };

    WhenModalOrPopup([](QWidget* up) {
      if (QAction* action = ActionWithText(qobject_cast<QMenu*>(up), "&Block Number")) {
        up->close();
        action->trigger();
      }
    });
    QCOMPARE(window.ListRightClick(RowCentre(window, row)), row);

    // The add dialog got the call, over the window; its OK inserted the
    // number, and the box that says so stands over the window too.
    QCOMPARE(port.manual.size(), size_t(1));
    QCOMPARE(port.manual[0].variant, MANUAL_BLOCK_NUMBER);
    QCOMPARE(port.manual[0].owner, static_cast<QWidget*>(&window));
    QCOMPARE(port.boxes.size(), size_t(1));
    QCOMPARE(port.boxes[0].text, std::string("6135550123 inserted on database."));
    QCOMPARE(port.boxes[0].owner, static_cast<QWidget*>(&window));
    QCOMPARE(std::string(port.manual[0].record.number), std::string("6135550123"));
    QCOMPARE(std::string(port.manual[0].record.name), std::string("SMITH JOHN"));
    QCOMPARE(session.blockedNumberCount, 1);
    QVERIFY(ListContent(session.app.blockedNumbers).find("6135550123") != std::string::npos);
  }

  void listMenuNameFriendAndCopy() {
    world_->Open(true);
    Session& session = world_->session;
    MainWindow window(session);
    QVERIFY(window.Initialize());
    window.AppendLine(kCallLine);
    window.SetSelectedItem(window.List()->count() - 1);
    world_->port.manualAnswer = [](ManualVariant, CallRecord*) { return 1; };

    window.Command(kCmdBlockName);
    QVERIFY(ListContent(session.app.blockedNames).find("SMITH JOHN") != std::string::npos);
    QCOMPARE(session.blockedNameCount, 1);

    window.Command(kCmdAddFriend);
    QCOMPARE(world_->port.manual.back().variant, MANUAL_FRIEND);
    QVERIFY(ListContent(session.app.friends).find("6135550123") != std::string::npos);

    window.Command(kCmdCopyNumber);
    QCOMPARE(world_->port.clipboard.size(), size_t(1));
    QCOMPARE(world_->port.clipboard[0], std::string("6135550123"));

    // A status row is no call: refused with a beep, nothing added.
    window.SetSelectedItem(0);
    size_t beeps = world_->port.beeps.size();
    window.Command(kCmdBlockName);
    QCOMPARE(world_->port.beeps.size(), beeps + 1);
  }

  // A UTF-8 name shows as its letters; what the list actions take is the
  // bytes as they came, so the list file holds exactly those. A line that is
  // no valid UTF-8 shows byte for byte.
  void linesShowAsUtf8AndKeepTheirBytes() {
    world_->Open(true);
    Session& session = world_->session;
    MainWindow window(session);
    QVERIFY(window.Initialize());
    const QByteArray utf8("6135550123                03/21/24  14:05  CAF\xC3\x89 M\xC3\x9CLLER");
    const QByteArray latin1("4165550101                03/21/24  14:06  REN\xC9");
    window.AppendLine(utf8);
    window.AppendLine(latin1);
    const int count = window.List()->count();
    QCOMPARE(window.List()->item(count - 2)->text(),
             QString::fromUtf8("6135550123                03/21/24  14:05  CAFÉ MÜLLER"));
    QCOMPARE(window.List()->item(count - 1)->text(),
             QString::fromUtf8("4165550101                03/21/24  14:06  RENÉ"));

    world_->port.manualAnswer = [](ManualVariant, CallRecord*) { return 1; };
    window.SetSelectedItem(count - 2);
    window.Command(kCmdBlockName);
    window.SetSelectedItem(count - 1);
    window.Command(kCmdBlockName);
    QCOMPARE(ListContent(session.app.blockedNames),
             std::string("CAF\xC3\x89 M\xC3\x9CLLER\r\nREN\xC9\r\n"));
  }

  // Past the bound the oldest lines go: the count, the place of the next
  // line, and the row a list menu was opened on all follow the rows that stay.
  void listKeepsTheNewestLines() {
    world_->Open(true);
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    while (window.ListCount() < kListLinesKept - 1) window.AppendLine("filler");
    window.AppendLine(kCallLine);  // the last row of a full list
    QCOMPARE(window.List()->count(), kListLinesKept);
    window.SetSelectedItem(kListLinesKept - 1);

    for (int i = 0; i < 3; i++) window.AppendLine(QByteArray("after ") + QByteArray::number(i));
    QCOMPARE(window.List()->count(), kListLinesKept);
    QCOMPARE(window.ListCount(), kListLinesKept);
    QCOMPARE(window.List()->item(kListLinesKept - 1)->text(), QString("after 2"));
    QCOMPARE(window.SelectedItem(), kListLinesKept - 4);
    QCOMPARE(window.List()->item(window.SelectedItem())->text(), QString(kCallLine));
    window.Command(kCmdCopyNumber);
    QCOMPARE(world_->port.clipboard.size(), size_t(1));
    QCOMPARE(world_->port.clipboard[0], std::string("6135550123"));

    // The right-click hit test still finds the newest row.
    WhenModalOrPopup([](QWidget* up) { if (up) up->close(); });
    QCOMPARE(window.ListRightClick(RowCentre(window, kListLinesKept - 1)), kListLinesKept - 1);

    // A row that went while its menu was open is no row: nothing is done.
    window.SetSelectedItem(0);
    window.AppendLine("one more");
    QCOMPARE(window.SelectedItem(), -1);
    window.Command(kCmdCopyNumber);
    QCOMPARE(world_->port.clipboard.size(), size_t(1));
  }

  void longRowIsHandedOverCut() {
    world_->Open(true);
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    window.AppendLine(QByteArray(300, 'x'));
    window.SetSelectedItem(window.List()->count() - 1);
    window.Command(kCmdCopyNumber);  // must not overrun the 256-byte row
    QVERIFY(!window.Ended());
  }

  // The saved position is the frame's top-left (pos()). A window whose size
  // is settled only as it shows is placed by its client area instead, on a
  // desktop where the frame comes later (X11), and would come back one frame
  // further up and left each run. So the size is final before it shows.
  void sizeIsSettledBeforeTheWindowShows() {
    world_->Open(true);
    MainWindow window(world_->session);
    const QSize before = window.size();
    QVERIFY(window.Initialize());
    QCOMPARE(window.size(), before);
    QCOMPARE(window.pos(), QPoint(40, 30));
  }

  void tearDownSavesPosition_data() {
    QTest::addColumn<QPoint>("moved");
    QTest::addColumn<QPoint>("saved");
    QTest::newRow("on screen") << QPoint(120, 80) << QPoint(120, 80);
    QTest::newRow("off the top left") << QPoint(-25, -7) << QPoint(0, 0);
    QTest::newRow("off the left only") << QPoint(-3, 50) << QPoint(0, 50);
  }
  void tearDownSavesPosition() {
    QFETCH(QPoint, moved);
    QFETCH(QPoint, saved);
    world_->Open(true);
    Session& session = world_->session;
    MainWindow window(session);
    QVERIFY(window.Initialize());
    window.move(moved);
    QCOMPARE(window.pos(), moved);
    window.Command(kCmdExit);
    QCOMPARE(QPoint(session.windowPlace.windowX, session.windowPlace.windowY), saved);
  }

  void windowInTrayKeepsOldPosition() {
    world_->Open(true);
    Session& session = world_->session;
    TraySetAvailabilityForTests(1);
    MainWindow window(session);
    QVERIFY(window.Initialize());
    window.move(300, 200);
    window.showMinimized();
    QTRY_VERIFY(window.isHidden());
    window.Command(kCmdExit);
    QCOMPARE(QPoint(session.windowPlace.windowX, session.windowPlace.windowY), QPoint(40, 30));
    TraySetAvailabilityForTests(-1);
  }

  void linesFromAnotherThreadKeepOrderWithoutWaiting() {
    world_->Open(true);
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    int before = window.ListCount();
    // The UI thread is held in join() the whole time: a hand-over that
    // waited for it would never finish.
    std::thread writer([] {
      char text[32];
      for (int i = 0; i < 200; i++) {
        std::snprintf(text, sizeof text, "line %03d", i);
        ListAddLine(text);
      }
    });
    writer.join();
    QCOMPARE(window.ListCount(), before);
    QTRY_COMPARE(window.ListCount(), before + 200);
    for (int i = 0; i < 200; i++) {
      QCOMPARE(window.List()->item(before + i)->text(), QString("line %1").arg(i, 3, 10, QChar('0')));
    }
  }

  void lineAddedInTrayIsInViewOnRestore() {
    world_->Open(true);
    TraySetAvailabilityForTests(1);
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    for (int i = 0; i < 60; i++) window.AppendLine("filler");
    window.showMinimized();
    QTRY_VERIFY(window.isHidden());
    window.AppendLine("while hidden");
    window.Command(kCmdShow);
    QTRY_VERIFY(window.isVisible());
    QListWidgetItem* last = window.List()->item(window.List()->count() - 1);
    QCOMPARE(last->text(), QString("while hidden"));
    QRect rect = window.List()->visualItemRect(last);
    QVERIFY(window.List()->viewport()->rect().intersects(rect));
    window.Command(kCmdExit);
    TraySetAvailabilityForTests(-1);
  }

  void noLinesAfterTheWindowIsGone() {
    world_->Open(true);
    {
      MainWindow window(world_->session);
      QVERIFY(window.Initialize());
      window.Command(kCmdExit);
      int count = window.ListCount();
      ListAddLine("after the end");
      QCOMPARE(window.ListCount(), count);
    }
    ListAddLine("no window at all");  // must not touch freed memory
    LogMessage("Hanging up.", kLogShown);
    QVERIFY(MainWindow::Current() == nullptr);
  }

  // Lines are screened as they arrive, before any tick: the first tick is
  // marked by the report of a lost modem, which only the tick gives, and the
  // call's answer comes before it. A NAME 200 ms late is still caught, and a
  // number-only call is completed by its deadline, not by a tick.
  void linesAreScreenedBeforeAnyTick_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("lastLateMs");
    QTest::addColumn<QString>("screened");
    QTest::newRow("block with its name")
        << QStringList{"DATE = 0321", "TIME = 1405", "NMBR = 4165550101", "NAME = A"} << 0
        << "Blocked Number: A";
    QTest::newRow("NAME 200 ms late")
        << QStringList{"DATE = 0321", "TIME = 1405", "NMBR = 6135550123", "NAME = SPAMMER"} << 200
        << "Blocked Name: SPAMMER";
    QTest::newRow("number only")
        << QStringList{"DATE = 0321", "TIME = 1405", "NMBR = 4165550101"} << 0
        << "Blocked Number: A";
  }
  void linesAreScreenedBeforeAnyTick() {
    QFETCH(QStringList, lines);
    QFETCH(int, lastLateMs);
    QFETCH(QString, screened);
    world_->Write("block_numbers.txt", "4165550101  03/21/24  A\r\n");
    world_->Write("block_names.txt", "SPAMMER\r\n");
    world_->Open(false);
    Session& session = world_->session;
    session.app.rxFailed = 1;  // no modem: every command is refused quietly
    session.app.rxEndError = 5;
    MainWindow window(session);
    QVERIFY(window.Initialize());
    // From the receive thread's side, as the modem's lines come.
    std::thread modem([lines, lastLateMs] {
      for (int i = 0; i < lines.size(); i++) {
        if (i == lines.size() - 1 && lastLateMs > 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(lastLateMs));
        }
        QueAdd(lines[i].toLatin1().constData());
      }
    });
    QTRY_VERIFY_WITH_TIMEOUT(RowIndex(Rows(window), "Answering phone...") >= 0, 5000);
    modem.join();
    std::vector<std::string> rows = Rows(window);
    int answered = RowIndex(rows, "Answering phone...");
    int firstTick = RowIndex(rows, kLostModem);
    QVERIFY2(firstTick < 0 || answered < firstTick, "the call waited for a tick");
    int screening = RowIndex(rows, screened.toStdString());
    QVERIFY(screening >= 0 && screening < answered);
    window.Command(kCmdExit);
  }

  // A box shown from inside the line handling runs a nested loop: the lines
  // that come meanwhile are not taken inside it (the call being completed
  // would be taken apart), but right after it, without waiting for a tick.
  void noSecondRunInsideABoxTheLineHandlingShows() {
    world_->Write("block_numbers.txt", "4165550101  03/21/24  A\r\n");
    world_->Open(true);
    Session& session = world_->session;
    BoxInTipPort port;
    SetFrontEnd(&port);
    MainWindow window(session);
    QVERIFY(window.Initialize());
    std::vector<std::string> atClose;
    port.whileOpen = [] {
      for (const char* line : {"DATE = 0321", "TIME = 1406", "NMBR = 6135550123", "NAME = B"})
        QueAdd(line);
    };
    port.atClose = [&] { atClose = Rows(window); };
    for (const char* line : {"DATE = 0321", "TIME = 1405", "NMBR = 4165550101", "NAME = A"})
      QueAdd(line);
    QTRY_VERIFY_WITH_TIMEOUT(port.boxShown && !atClose.empty(), 5000);
    QCOMPARE(RowIndex(atClose, "NMBR = 6135550123"), -1);
    QTRY_VERIFY_WITH_TIMEOUT(RowIndex(Rows(window), "NAME = B") >= 0, 800);
    std::vector<std::string> rows = Rows(window);
    int first = RowIndex(rows, "Answering phone...");
    QVERIFY(first >= 0);
    int blocked = RowIndex(rows, "Blocked Number: A");
    QVERIFY(blocked >= 0 && blocked < first);
    QVERIFY(first < RowIndex(rows, "NMBR = 6135550123"));
    QCOMPARE(session.app.callCount, 2);
    window.Command(kCmdExit);
    SetFrontEnd(&world_->port);
  }

  // A box the user opened (not one of the line handling's) does not hold the
  // calls up: they are screened while it is open, as the tick always was.
  void linesWhileAUsersBoxIsOpenAreScreened() {
    world_->Write("block_numbers.txt", "4165550101  03/21/24  A\r\n");
    world_->Open(true);
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    QDialog box(&window);
    bool seenWhileOpen = false;
    QTimer poll;
    QElapsedTimer open;
    QObject::connect(&poll, &QTimer::timeout, &box, [&] {
      seenWhileOpen = RowIndex(Rows(window), "Answering phone...") >= 0;
      if (seenWhileOpen || open.elapsed() > 5000) box.done(0);
    });
    QTimer::singleShot(0, &box, [] {
      for (const char* line : {"DATE = 0321", "TIME = 1405", "NMBR = 4165550101", "NAME = A"})
        QueAdd(line);
    });
    open.start();
    poll.start(10);
    box.exec();
    QVERIFY(seenWhileOpen);
    window.Command(kCmdExit);
  }

  void timerDrivesTheTick() {
    world_->Open(true);
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    QueAdd("RING");
    QTRY_VERIFY_WITH_TIMEOUT(Rows(window).back() == "RING", 3000);
  }

 private:
  // The world's session online on COM2, the simulator, as start-up leaves it
  // before the window opens.
  bool OpenTheModem(ModemSim& sim) {
    Session& session = world_->session;
    if (!sim.Running()) return false;
    MapComPorts({{2, sim.Device()}});
    std::snprintf(session.app.initCmds[0], 64, "%s", "ATE0");
    std::snprintf(session.app.initCmds[1], 64, "%s", "AT#CID=1");
    session.app.comPort = 2;
    return Modem_Open(&session.app, 2) == MODEM_OPEN_OK;
  }

  std::unique_ptr<GuiWorld> world_;
};

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
