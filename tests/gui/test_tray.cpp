// The tray icon and the popup menus: the menus' order and ids, the tip at
// each minimise and after each call, one icon however often the window is
// minimised, a desktop without a tray, and the icon's clicks and menu.
#include <QSystemTrayIcon>
#include <QtTest>

#include "gui_support.h"

namespace {

int IconsOf(QWidget& window) { return window.findChildren<QSystemTrayIcon*>().size(); }

QList<int> Ids(QMenu* menu) {
  QList<int> ids;
  for (QAction* action : menu->actions()) ids << action->data().toInt();
  return ids;
}

}  // namespace

class TrayTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    world_ = std::make_unique<GuiWorld>();
    world_->Open(true);
    TraySetAvailabilityForTests(1);
  }
  void cleanup() {
    TraySetAvailabilityForTests(-1);
    world_->Close();
    world_.reset();
  }

  void menusInScreenOrderWithTheirIds() {
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    QCOMPARE(MenuTexts(TrayMenu()), (QStringList{"&Show", "&Exit"}));
    QCOMPARE(Ids(TrayMenu()), (QList<int>{41009, 40001}));
    QCOMPARE(MenuTexts(ListMenu()),
             (QStringList{"&Block Number", "Block &Name", "&Add Friend", "&Copy Number"}));
    QCOMPARE(Ids(ListMenu()), (QList<int>{41011, 41012, 41013, 41010}));
  }

  void tipAtMinimise_data() {
    QTest::addColumn<int>("calls");
    QTest::addColumn<QString>("tip");
    QTest::newRow("none") << 0 << "Vexor: No calls";
    QTest::newRow("one") << 1 << "Vexor: 1 call";
    QTest::newRow("two") << 2 << "Vexor: 2 calls";
    QTest::newRow("many") << 31 << "Vexor: 31 calls";
  }
  void tipAtMinimise() {
    QFETCH(int, calls);
    QFETCH(QString, tip);
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    world_->session.app.callCount = calls;
    window.showMinimized();
    QTRY_VERIFY(window.isHidden());
    QVERIFY(TrayIconShown());
    QCOMPARE(QString(TrayTip()), tip);
    QCOMPARE(window.findChild<QSystemTrayIcon*>()->toolTip(), tip);
  }

  void callsSetTheTipOnceTheIconExists() {
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    // Before the first minimise there is no icon: a call changes no tip.
    for (const char* line : {"DATE = 0321", "TIME = 1405", "NMBR = 6135550123", "NAME = A"})
      QueAdd(line);
    QTRY_COMPARE_WITH_TIMEOUT(world_->session.app.callCount, 1, 3000);
    QCOMPARE(QString(TrayTip()), QString());

    window.showMinimized();
    QTRY_VERIFY(window.isHidden());
    QCOMPARE(QString(TrayTip()), QString("Vexor: 1 call"));
    for (const char* line : {"DATE = 0321", "TIME = 1406", "NMBR = 6135550124", "NAME = B"})
      QueAdd(line);
    QTRY_COMPARE_WITH_TIMEOUT(QString(TrayTip()), QString("Vexor: 2 calls"), 3000);
  }

  void minimisingTwiceLeavesOneIcon() {
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    window.showMinimized();
    QTRY_VERIFY(window.isHidden());
    window.Command(kCmdShow);
    QTRY_VERIFY(window.isVisible());
    QVERIFY(TrayIconShown());  // restoring keeps the icon
    window.showMinimized();
    QTRY_VERIFY(window.isHidden());
    QCOMPARE(IconsOf(window), 1);
    window.Command(kCmdExit);
    QCOMPARE(IconsOf(window), 0);  // the tear-down removes it
  }

  void withoutATrayMinimiseStaysAMinimise() {
    TraySetAvailabilityForTests(0);
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    window.showMinimized();
    QTest::qWait(50);
    QVERIFY(!window.isHidden());
    QVERIFY(window.windowState() & Qt::WindowMinimized);
    QCOMPARE(IconsOf(window), 0);
  }

  void leftClickRestoresAndRightClickOffersTheMenu() {
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    window.showMinimized();
    QTRY_VERIFY(window.isHidden());
    QSystemTrayIcon* icon = window.findChild<QSystemTrayIcon*>();
    QVERIFY(icon);
    emit icon->activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(window.isVisible());
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    QCOMPARE(IconsOf(window), 1);

    // Right click: the menu, and a second right click while it is open
    // neither stacks another menu, nor brings one up once the first has
    // closed, nor complains.
    int opened = 0;
    QObject::connect(TrayMenu(), &QMenu::aboutToShow, &window, [&opened] {
      // A menu too many is closed again, so the case fails instead of waiting.
      if (++opened > 1) QTimer::singleShot(0, TrayMenu(), &QMenu::close);
    });
    QStringList shown;
    WhenModalOrPopup([&shown, icon](QWidget* up) {
      shown = MenuTexts(qobject_cast<QMenu*>(up));
      emit icon->activated(QSystemTrayIcon::Context);
      if (up) up->close();
    });
    emit icon->activated(QSystemTrayIcon::Context);
    QTRY_COMPARE(shown, (QStringList{"&Show", "&Exit"}));
    QTest::qWait(100);
    QCOMPARE(opened, 1);
    QVERIFY(world_->port.boxes.empty());
  }

  void exitFromTheIconsMenuWaitsUntilTheIconHasReportedTheClick() {
    // The icon reports a right click from inside its own mouse handling
    // (on X11), and Exit deletes the icon: the menu may only open once the
    // report has returned.
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    window.showMinimized();
    QTRY_VERIFY(window.isHidden());
    QPointer<QSystemTrayIcon> icon = window.findChild<QSystemTrayIcon*>();
    QVERIFY(icon);
    WhenModalOrPopup([](QWidget* up) {
      if (QAction* exit = ActionWithText(qobject_cast<QMenu*>(up), "&Exit")) {
        up->close();
        exit->trigger();
      }
    });
    emit icon->activated(QSystemTrayIcon::Context);
    QVERIFY(icon);
    QVERIFY(!window.Ended());
    QTRY_VERIFY(window.Ended());
    QVERIFY(!icon);  // the tear-down removed it
    QVERIFY(world_->Logged("Program end message received."));
  }

  void trayExitEndsLikeFileExit() {
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    window.showMinimized();
    QTRY_VERIFY(window.isHidden());
    WhenModalOrPopup([](QWidget* up) {
      if (QAction* exit = ActionWithText(qobject_cast<QMenu*>(up), "&Exit")) {
        up->close();
        exit->trigger();
      }
    });
    ShowTrayMenu(&window);
    QVERIFY(window.Ended());
    QVERIFY(world_->Logged("Program end message received."));
  }

 private:
  std::unique_ptr<GuiWorld> world_;
};

QTEST_MAIN(TrayTest)
#include "test_tray.moc"
