// The "NAMEPATTERN" dialog: what it shows on opening, the typing limit, which
// texts OK takes and which it refuses with a beep, Cancel, and the File menu
// entry that hands an accepted pattern on to the blocked-names list.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <memory>

#include "base/app_context.h"
#include "base/session.h"
#include "dialogs.h"
#include "lists/list_files.h"
#include "lists/lookups.h"
#include "lists/memfile.h"
#include "main_window.h"
#include "name_pattern_dialog.h"
#include "support/recording_front_end.h"
#include "support/test_session.h"

namespace {

// Shown and active, so clicks move the focus as they do for a person.
bool ShowActive(QWidget* dialog) {
  // Focus checks need the window to be active, since QApplication::focusWidget() reports the focus
  // inside the active window. A false return fails the caller's QVERIFY.
  dialog->show();
  dialog->activateWindow();
  return QTest::qWaitForWindowActive(dialog);
}

}  // namespace

class NamePatternDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    ResetSession(session);
    ui_ = std::make_unique<RecordingFrontEnd>();
    SetFrontEnd(ui_.get());
    std::memset(pattern_, 'x', sizeof pattern_ - 1);
    pattern_[sizeof pattern_ - 1] = '\0';
  }

  // The next init replaces ui_ and so frees this recorder, which must no longer be the registered
  // front end by then.
  void cleanup() { SetFrontEnd(nullptr); }

  void opensEmptyWithTheFocusInTheBox() {
    NamePatternDialog dialog(nullptr, pattern_);
    QCOMPARE(dialog.windowTitle(), QString("Block a name pattern"));
    QCOMPARE(dialog.patternEdit()->text(), QString());
    QVERIFY(ShowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.patternEdit()));
    QVERIFY(dialog.okButton()->isDefault());
  }

  void typingStopsAt63Characters() {
    NamePatternDialog dialog(nullptr, pattern_);
    // 71 keys go in, a star and 70 Q's. The box keeps the first 63, the star and 62 Q's, which
    // with a terminator fill the 64 bytes of pattern_.
    QTest::keyClicks(dialog.patternEdit(), "*" + QString(70, 'Q'));
    QCOMPARE(dialog.patternEdit()->text(), "*" + QString(62, 'Q'));
  }

  // The limit counts the UTF-8 bytes the pattern is stored as.
  void typingStopsAt63Bytes() {
    NamePatternDialog dialog(nullptr, pattern_);
    QTest::keyClicks(dialog.patternEdit(), "*" + QString(40, QChar(0xC9)));
    QCOMPARE(dialog.patternEdit()->text(), "*" + QString(31, QChar(0xC9)));
    dialog.TryAccept();
    QCOMPARE(dialog.result(), 1);
    QCOMPARE(QByteArray(pattern_), "*" + QByteArray("\xC3\x89").repeated(31));
  }

  // A pattern typed with an accent matches a caller whose name came as UTF-8.
  void typedPatternIsKeptAsUtf8() {
    NamePatternDialog dialog(nullptr, pattern_);
    QTest::keyClicks(dialog.patternEdit(), QString::fromUtf8("*C\xC3\x89*"));
    dialog.TryAccept();
    QCOMPARE(dialog.result(), 1);
    QCOMPARE(QByteArray(pattern_), QByteArray("*C\xC3\x89*"));
  }

  void okTakesPatternsAndRefusesEmptyOrStarsAlone_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("contains") << "*SPAM*" << true;
    QTest::newRow("begins with") << "V*" << true;
    QTest::newRow("ends with") << "*CALLER" << true;
    QTest::newRow("no star: an exact name") << "JONES" << true;
    // One star and 62 Q's make 63 characters, the typing limit, so this row also shows that the
    // last character reaches the buffer.
    QTest::newRow("the longest") << "*" + QString(62, 'Q') << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("one star") << "*" << false;
    QTest::newRow("stars only") << "***" << false;
  }
  void okTakesPatternsAndRefusesEmptyOrStarsAlone() {
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    char before[sizeof pattern_];
    // The whole array is copied, not just the string, so the memcmp below also notices a change
    // behind the terminator.
    std::memcpy(before, pattern_, sizeof before);
    NamePatternDialog dialog(nullptr, pattern_);
    QVERIFY(ShowActive(&dialog));
    QTest::keyClicks(dialog.patternEdit(), typed);
    dialog.okButton()->setFocus();  // so a refusal has to bring the focus back
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    QVERIFY(ui_->boxes.empty());
    if (accepted) {
      QVERIFY(ui_->beeps.empty());
      QCOMPARE(dialog.result(), 1);
      QCOMPARE(QString::fromLatin1(pattern_), typed);
    } else {
      // Comparing the whole vector demands exactly one beep with this icon.
      QCOMPARE(ui_->beeps, std::vector<BoxIcon>{BOX_ICON_INFORMATION});
      QVERIFY(dialog.isVisible());
      QCOMPARE(dialog.result(), 0);
      QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.patternEdit()));
      QVERIFY(std::memcmp(pattern_, before, sizeof before) == 0);
    }
  }

  void cancelLeavesTheBufferAsItWas() {
    char before[sizeof pattern_];
    std::memcpy(before, pattern_, sizeof before);
    NamePatternDialog dialog(nullptr, pattern_);
    QVERIFY(ShowActive(&dialog));
    // OK would accept this pattern, so an unchanged buffer afterwards is down to Cancel and not to
    // a refusal.
    QTest::keyClicks(dialog.patternEdit(), "*SPAM*");
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    QCOMPARE(dialog.result(), 0);
    QVERIFY(std::memcmp(pattern_, before, sizeof before) == 0);
  }

  // The File menu entry: the dialog owned by the window, then the pattern on
  // the list, its box and the next lookup; Cancel adds nothing.
  void fileMenuEntryAddsThePatternTyped() {
    MainWindow window(session);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = dir.filePath("block_names.txt").toLocal8Bit();
    session.app.blockedNames = mcreate(path.constData());
    for (bool ok : {false, true}) {
      QWidget* owner = nullptr;
      QTimer::singleShot(0, [&owner, ok] {
        auto* dialog = dynamic_cast<NamePatternDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        QTimer::singleShot(5000, dialog, [dialog] { dialog->close(); });
        owner = dialog->parentWidget();
        QTest::keyClicks(dialog->patternEdit(), "*SPAM*");
        QTest::mouseClick(ok ? dialog->okButton() : dialog->cancelButton(), Qt::LeftButton);
      });
      window.Command(kCmdManualBlockNamePattern);
      QCOMPARE(owner, static_cast<QWidget*>(&window));
      QCOMPARE(IsBlockedName(session, "NO SPAM HERE"), ok ? 1 : 0);
      QCOMPARE(session.blockedNameCount, ok ? 1 : 0);
      QCOMPARE(ui_->boxes.size(), size_t(ok ? 1 : 0));
    }
    QCOMPARE(ui_->boxes[0].text, std::string("*SPAM* inserted on database."));
    QFile file(QString::fromLocal8Bit(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("*SPAM*\r\n"));
    mclose(session.app.blockedNames, 0, 1);
    session.app.blockedNames = nullptr;
  }

 private:
  // The fixture's session, made afresh before each case.
  Session session{};
  // Holds the longest pattern, 63 characters, and its terminator.
  char pattern_[64];
  std::unique_ptr<RecordingFrontEnd> ui_;
};

QTEST_MAIN(NamePatternDialogTest)
#include "test_name_pattern_dialog.moc"
