// The "SCREENING" dialog: what it shows from the settings, OK storing both
// boxes and writing the settings file at once (with no restart box, and no
// new keys for a user who ticks nothing), Cancel and Escape storing nothing,
// and View > Screening in the main window, whose change screens the very
// next call.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include <cstring>
#include <memory>
#include <string>

#include "app/settings.h"
#include "base/app_context.h"
#include "gui_support.h"
#include "screening_dialog.h"
#include "support/recording_front_end.h"
#include "support/test_session.h"
#include "support/temp_dir.h"

namespace {

bool ShowActive(QWidget* dialog) {
  dialog->show();
  dialog->activateWindow();
  return QTest::qWaitForWindowActive(dialog);
}

// What a first start writes: the fourteen keys and nothing else.
const std::string kFourteenKeys =
    "[common]\r\n"
    "windowx=0\r\n"
    "windowy=0\r\n"
    "hang800=0\r\n"
    "hang900=0\r\n"
    "nameeqnmbr=0\r\n"
    "com=0\r\n"
    "areacode=\r\n"
    "[modem]\r\n"
    "answer=\r\n"
    "hangup=\r\n"
    "initcmd1=\r\n"
    "initcmd2=\r\n"
    "initcmd3=\r\n"
    "initcmd4=\r\n"
    "initcmd5=\r\n";

}  // namespace

class ScreeningDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    ResetSession(session);
    dir_ = std::make_unique<TempDir>();
    std::snprintf(session.settingsPath, sizeof session.settingsPath, "%s", dir_->File("vexor.ini").c_str());
    ui_ = std::make_unique<RecordingFrontEnd>();
    SetFrontEnd(ui_.get());
  }

  void cleanup() {
    SetFrontEnd(nullptr);
    session.settingsPath[0] = '\0';
    dir_.reset();
  }

  void showsTheSettings_data() {
    QTest::addColumn<int>("blockPrivate");
    QTest::addColumn<int>("blockUnavailable");
    QTest::newRow("both off") << 0 << 0;
    QTest::newRow("private on") << 1 << 0;
    QTest::newRow("unavailable on, any non-zero value") << 0 << -1;
    QTest::newRow("both on") << 7 << 1;
  }
  void showsTheSettings() {
    QFETCH(int, blockPrivate);
    QFETCH(int, blockUnavailable);
    session.app.blockPrivate = blockPrivate;
    session.app.blockUnavailable = blockUnavailable;
    ScreeningDialog dialog(nullptr, &session);
    QCOMPARE(dialog.windowTitle(), QString("Vexor Screening"));
    QCOMPARE(dialog.privateCheck()->isChecked(), blockPrivate != 0);
    QCOMPARE(dialog.unavailableCheck()->isChecked(), blockUnavailable != 0);
    QCOMPARE(dialog.privateCheck()->text(), QString("Block private callers"));
    QCOMPARE(dialog.unavailableCheck()->text(), QString("Block unavailable callers"));
    // One line of explanation each, whole within the dialog.
    for (QLabel* label : {dialog.privateLabel(), dialog.unavailableLabel()}) {
      QVERIFY(!label->text().isEmpty());
      QVERIFY(!label->wordWrap());
      QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
               qPrintable(label->text()));
      QVERIFY(label->geometry().right() < dialog.width());
    }
    QVERIFY(ShowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.privateCheck()));
    QVERIFY(dialog.okButton()->isDefault());
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
  }

  // OK stores what the boxes show and writes the file at once, each time;
  // the change needs no restart, so no box is shown.
  void okStoresBothAndWritesTheFile() {
    {
      ScreeningDialog dialog(nullptr, &session);
      QVERIFY(ShowActive(&dialog));
      QTest::mouseClick(dialog.privateCheck(), Qt::LeftButton);
      QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
      QCOMPARE(dialog.result(), 1);
      QVERIFY(!dialog.isVisible());
    }
    QCOMPARE(session.app.blockPrivate, 1);
    QCOMPARE(session.app.blockUnavailable, 0);
    QCOMPARE(ReadFileBytes(session.settingsPath), kFourteenKeys + "[screening]\r\nblockprivate=1\r\n");

    session.app.blockPrivate = 5;  // as a file may have it: ticked, stored as 1
    {
      ScreeningDialog dialog(nullptr, &session);
      QVERIFY(ShowActive(&dialog));
      QTest::mouseClick(dialog.unavailableCheck(), Qt::LeftButton);
      QTest::keyClick(&dialog, Qt::Key_Return);
      QCOMPARE(dialog.result(), 1);
    }
    QCOMPARE(session.app.blockPrivate, 1);
    QCOMPARE(session.app.blockUnavailable, 1);
    QCOMPARE(ReadFileBytes(session.settingsPath),
             kFourteenKeys + "[screening]\r\nblockprivate=1\r\nblockunavailable=1\r\n");

    // Switched off again, the keys stay in the file with 0.
    {
      ScreeningDialog dialog(nullptr, &session);
      dialog.privateCheck()->setChecked(false);
      dialog.unavailableCheck()->setChecked(false);
      dialog.Accept();
    }
    QCOMPARE(ReadFileBytes(session.settingsPath),
             kFourteenKeys + "[screening]\r\nblockprivate=0\r\nblockunavailable=0\r\n");
    QVERIFY(ui_->boxes.empty());
  }

  // OK with nothing ticked writes the file as the exit would: no new keys.
  void okWithNothingTickedAddsNoKeys() {
    ScreeningDialog dialog(nullptr, &session);
    dialog.Accept();
    QCOMPARE(dialog.result(), 1);
    QCOMPARE(ReadFileBytes(session.settingsPath), kFourteenKeys);
  }

  void cancelAndEscapeStoreNothing_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
  }
  void cancelAndEscapeStoreNothing() {
    QFETCH(bool, escape);
    session.app.blockUnavailable = 1;
    ScreeningDialog dialog(nullptr, &session);
    QVERIFY(ShowActive(&dialog));
    QTest::mouseClick(dialog.privateCheck(), Qt::LeftButton);
    QTest::mouseClick(dialog.unavailableCheck(), Qt::LeftButton);
    if (escape) {
      QTest::keyClick(&dialog, Qt::Key_Escape);
    } else {
      QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    }
    QCOMPARE(dialog.result(), 0);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(session.app.blockPrivate, 0);
    QCOMPARE(session.app.blockUnavailable, 1);
    QVERIFY(!FileExists(session.settingsPath));
  }

  // View > Screening in the main window opens the dialog over it; what OK
  // stores screens the next call, without a restart.
  void viewMenuOpensItAndTheNextCallIsScreened() {
    SetFrontEnd(nullptr);
    GuiWorld world;
    world.Open(true);
    Session& worldSession = world.session;
    std::snprintf(worldSession.settingsPath, sizeof worldSession.settingsPath, "%s",
                  world.dir.File("vexor.ini").c_str());
    {
      MainWindow window(worldSession);
      QVERIFY(window.Initialize());
      QMenu* view = window.Menu()->actions()[1]->menu();
      QAction* screening = view->actions().last();
      QCOMPARE(screening->text(), QString("&Screening"));

      bool seen = false;
      QWidget* owner = nullptr;
      WhenModalOrPopup([&seen, &owner](QWidget* up) {
        auto* dialog = dynamic_cast<ScreeningDialog*>(up);
        seen = dialog != nullptr;
        if (!dialog) return;
        owner = dialog->parentWidget();
        QTest::mouseClick(dialog->unavailableCheck(), Qt::LeftButton);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
      });
      screening->trigger();
      QVERIFY(seen);
      QCOMPARE(owner, static_cast<QWidget*>(&window));
      QCOMPARE(worldSession.app.blockUnavailable, 1);
      QVERIFY(ReadFileBytes(worldSession.settingsPath).find("[screening]\r\nblockunavailable=1\r\n") !=
              std::string::npos);
      QVERIFY(world.port.boxes.empty());

      for (const char* line : {"DATE = 0321", "TIME = 1405", "NMBR = O", "NAME = O"}) {
        QueAdd(line);
      }
      CallTick(worldSession);
      QVERIFY(world.Logged("Blocked Unavailable Caller"));
      QVERIFY(world.Logged("Answering phone..."));
      window.Command(kCmdExit);
    }
    world.Close();
  }

 private:
  // The dialog's own cases' session, made afresh before each; the main
  // window's case works on its world's.
  Session session{};
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<RecordingFrontEnd> ui_;
};

QTEST_MAIN(ScreeningDialogTest)
#include "test_screening_dialog.moc"
