// The "MANUAL" dialog: what it shows on opening, the typing limits that bind
// typed text only, OK's checks in order, the duplicate lookup on the number
// typed, and what reaches the record on OK and on Cancel.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>

#include "base/app_context.h"
#include "base/session.h"
#include "lists/list_files.h"
#include "lists/memfile.h"
#include "manual_dialog.h"
#include "dialogs.h"
#include "owner_recording_front_end.h"
#include "support/test_session.h"

namespace {

MemFile* ListOf(const char* bytes) {
  MemFile* file = mcreate(nullptr);
  if (file && bytes[0] != '\0') {
    mwrite(bytes, 1, static_cast<int>(strlen(bytes)), file);
    mseek(file, 0, 0);
  }
  return file;
}

CallRecord Record(const char* date, const char* time, const char* name, const char* number) {
  CallRecord record;
  memset(&record, 0, sizeof record);
  snprintf(record.date, sizeof record.date, "%s", date);
  snprintf(record.time, sizeof record.time, "%s", time);
  snprintf(record.name, sizeof record.name, "%s", name);
  snprintf(record.number, sizeof record.number, "%s", number);
  return record;
}

// Runs check on the modal dialog once its loop runs; a dialog still open
// after a few seconds is closed, so a failing test never hangs.
void WhenModal(std::function<void(ManualDialog*)> check) {
  QTimer::singleShot(0, [check] {
    QPointer<QWidget> modal = QApplication::activeModalWidget();
    QTimer::singleShot(5000, [modal] {
      if (modal) modal->close();
    });
    check(dynamic_cast<ManualDialog*>(modal.data()));
  });
}

// Shown and active, so clicks move the focus as they do for a person.
bool ShowActive(QWidget* dialog) {
  dialog->show();
  dialog->activateWindow();
  return QTest::qWaitForWindowActive(dialog);
}

}  // namespace

class ManualDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    ResetSession(session);
    ui_ = std::make_unique<OwnerRecordingFrontEnd>();
    SetFrontEnd(ui_.get());
    session.app.blockedNumbers =
        ListOf("4165550101  03/21/24  SMITH JOHN\r\n707555????  03/21/24  RANGE\r\n");
    session.app.friends = ListOf("9055550199  03/22/24  MOM\r\n");
    session.blockedNumberCount = 2;
    session.friendCount = 1;
  }

  void cleanup() {
    mclose(session.app.blockedNumbers, 0, 1);
    mclose(session.app.friends, 0, 1);
    session.app.blockedNumbers = session.app.friends = nullptr;
    session.blockedNumberCount = session.friendCount = 0;
    SetFrontEnd(nullptr);
  }

  void opensWithRecordTitleAndFocus_data() {
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("title");
    QTest::newRow("block") << int(MANUAL_BLOCK_NUMBER) << "Add a blocked number";
    QTest::newRow("friend") << int(MANUAL_FRIEND) << "Add a friends number";
  }
  void opensWithRecordTitleAndFocus() {
    QFETCH(int, variant);
    QFETCH(QString, title);
    // A call line's fields: slashes and colon in digit-only boxes, a name
    // longer than the 16 characters one may type.
    CallRecord record = Record("03/21/24", "14:05", "ABCDEFGHIJKLMNOPQRSTUVWXY", "905-555-0123");
    ManualDialog dialog(nullptr, session, ManualVariant(variant), &record);
    QCOMPARE(dialog.windowTitle(), title);
    QCOMPARE(dialog.dateEdit()->text(), QString("03/21/24"));
    QCOMPARE(dialog.timeEdit()->text(), QString("14:05"));
    QCOMPARE(dialog.nameEdit()->text(), QString("ABCDEFGHIJKLMNOPQRSTUVWXY"));
    QCOMPARE(dialog.numberEdit()->text(), QString("905-555-0123"));
    QVERIFY(ShowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.numberEdit()));
    QVERIFY(dialog.okButton()->isDefault());
  }

  // Keys typed into a box that starts with the given text.
  void typingLimits_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("date digits only, 8") << "date" << "" << "12/31/2024x9" << "12312024";
    QTest::newRow("time digits only, 5") << "time" << "" << "14:059" << "14059";
    QTest::newRow("number digits only, 10") << "number" << "" << "(416) 555-0101 22" << "4165550101";
    QTest::newRow("name any characters, 16") << "name" << "" << "O'Brien & Sons, Ltd." << "O'Brien & Sons, ";
    QTest::newRow("full filled-in date takes no more") << "date" << "03/21/24" << "5" << "03/21/24";
    QTest::newRow("long filled-in name takes no more")
        << "name" << "ABCDEFGHIJKLMNOPQRSTUVWXY" << "Z" << "ABCDEFGHIJKLMNOPQRSTUVWXY";
    QTest::newRow("filled-in number keeps its dashes") << "number" << "905-555" << "01" << "905-55501";
    QTest::newRow("number takes the range wildcard") << "number" << "" << "416-555-????9" << "416555????";
    QTest::newRow("wildcard only in the number") << "date" << "" << "03/??/24" << "0324";
    QTest::newRow("name takes it as any character") << "name" << "" << "WHO?" << "WHO?";
    // The limit counts the UTF-8 the name is stored as.
    QTest::newRow("name: an accented letter is two of the 16")
        << "name" << "" << QString(9, QChar(0xC9)) << QString(8, QChar(0xC9));
    QTest::newRow("name: a letter that does not fit whole is not typed")
        << "name" << "" << "ABCDEFGHIJKLMNO" + QString(QChar(0xC9))
        << "ABCDEFGHIJKLMNO";
  }
  void typingLimits() {
    QFETCH(QString, box);
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    CallRecord record = Record("", "", "", "");
    QByteArray startBytes = start.toLatin1();
    if (box == "date") snprintf(record.date, sizeof record.date, "%s", startBytes.constData());
    if (box == "time") snprintf(record.time, sizeof record.time, "%s", startBytes.constData());
    if (box == "name") snprintf(record.name, sizeof record.name, "%s", startBytes.constData());
    if (box == "number") snprintf(record.number, sizeof record.number, "%s", startBytes.constData());
    ManualDialog dialog(nullptr, session, MANUAL_BLOCK_NUMBER, &record);
    QLineEdit* edit = box == "date" ? dialog.dateEdit() : box == "time" ? dialog.timeEdit()
                    : box == "name" ? dialog.nameEdit() : dialog.numberEdit();
    edit->setFocus();
    edit->end(false);
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), shown);
  }

  void editingFilledInTextStaysPossible() {
    CallRecord record = Record("03/21/24", "14:05", "", "");
    ManualDialog dialog(nullptr, session, MANUAL_BLOCK_NUMBER, &record);
    QLineEdit* date = dialog.dateEdit();
    date->end(false);
    QTest::keyClick(date, Qt::Key_Backspace);
    QCOMPARE(date->text(), QString("03/21/2"));
    QTest::keyClicks(date, "59");  // back to 8, then full
    QCOMPARE(date->text(), QString("03/21/25"));
    // Selecting all and typing replaces the slashes with digits only.
    date->selectAll();
    QTest::keyClicks(date, "0/3");
    QCOMPARE(date->text(), QString("03"));
  }

  void pasteIsCutToTheLimitOrRefused() {
    CallRecord record = Record("", "", "", "41");
    ManualDialog dialog(nullptr, session, MANUAL_BLOCK_NUMBER, &record);
    QLineEdit* number = dialog.numberEdit();
    number->end(false);
    QApplication::clipboard()->setText("6555010199");
    number->paste();
    QCOMPARE(number->text(), QString("4165550101"));  // what fits of the paste
    number->setText("");
    QApplication::clipboard()->setText("416-555-0101");
    number->paste();
    QCOMPARE(number->text(), QString(""));  // not digits: refused whole
    // A cut paste lands where the cursor is, not at the end.
    number->setText("4101");
    number->setCursorPosition(2);
    QApplication::clipboard()->setText("655501999");
    number->paste();
    QCOMPARE(number->text(), QString("4165550101"));
  }

  // A paste into the name is cut where a character ends, never inside one.
  void namePasteIsCutBetweenCharacters_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a character of two UTF-16 units")
        << QString::fromUtf8("ABCDEFGHIJKLMNO\xF0\x9F\x98\x80") << "ABCDEFGHIJKLMNO";
    QTest::newRow("a letter and its combining accent")
        << QString::fromUtf8("ABCDEFGHIJKLMNOE\xCC\x81") << "ABCDEFGHIJKLMNO";
    QTest::newRow("a two-byte letter that just fits")
        << QString::fromUtf8("ABCDEFGHIJKLMN\xC3\x89")
        << QString::fromUtf8("ABCDEFGHIJKLMN\xC3\x89");
  }
  void namePasteIsCutBetweenCharacters() {
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    CallRecord record = Record("", "", "", "");
    ManualDialog dialog(nullptr, session, MANUAL_BLOCK_NUMBER, &record);
    QApplication::clipboard()->setText(pasted);
    dialog.nameEdit()->paste();
    QCOMPARE(dialog.nameEdit()->text(), shown);
  }

  // What the name box shows of the record's name, and what OK stores after
  // typed is added at its end.
  void namesAreShownAsSentAndStoredAsUtf8_data() {
    QTest::addColumn<QByteArray>("filledIn");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("a call line's UTF-8 name")
        << QByteArray("G\xC3\x89RARD") << QString::fromUtf8("G\xC3\x89RARD") << ""
        << QByteArray("G\xC3\x89RARD");
    QTest::newRow("typed afresh") << QByteArray() << "" << QString::fromUtf8("G\xC3\x89RARD")
                                  << QByteArray("G\xC3\x89RARD");
    QTest::newRow("a long UTF-8 name is cut to 19 bytes between characters")
        << QByteArray("\xC3\x89").repeated(11) << QString(11, QChar(0xC9)) << ""
        << QByteArray("\xC3\x89").repeated(9);
    QTest::newRow("a Latin-1 name edited is stored as typed, in UTF-8")
        << QByteArray("REN\xC9") << QString::fromUtf8("REN\xC3\x89") << "E"
        << QByteArray("REN\xC3\x89""E");
  }
  void namesAreShownAsSentAndStoredAsUtf8() {
    QFETCH(QByteArray, filledIn);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QByteArray, stored);
    CallRecord record = Record("03/21/24", "14:05", filledIn.constData(), "6135550100");
    ManualDialog dialog(nullptr, session, MANUAL_FRIEND, &record);
    QCOMPARE(dialog.nameEdit()->text(), shown);
    dialog.nameEdit()->end(false);
    QTest::keyClicks(dialog.nameEdit(), typed);
    dialog.TryAccept();
    QCOMPARE(dialog.result(), 1);
    QCOMPARE(QByteArray(record.name), stored);
  }

  // OK with one field wrong at a time, in the order the checks run: the
  // first failing field gets the beep and the focus, the dialog stays open.
  void okChecksInOrder_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("focus");
    QTest::newRow("date short") << "03/21/2" << "14:05" << "X" << "6135550100" << "date";
    QTest::newRow("date long") << "03/21/2024" << "14:05" << "X" << "6135550100" << "date";
    QTest::newRow("time short") << "03/21/24" << "14:5" << "X" << "6135550100" << "time";
    QTest::newRow("name empty before a bad number") << "03/21/24" << "14:05" << "" << "613555010" << "name";
    QTest::newRow("number nine digits") << "03/21/24" << "14:05" << "X" << "613555010" << "number";
    QTest::newRow("number eleven") << "03/21/24" << "14:05" << "X" << "16135550100" << "number";
    QTest::newRow("everything wrong: date first") << "" << "" << "" << "" << "date";
  }
  void okChecksInOrder() {
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, name);
    QFETCH(QString, number);
    QFETCH(QString, focus);
    CallRecord record = Record(date.toLatin1().constData(), time.toLatin1().constData(),
                               name.toLatin1().constData(), number.toLatin1().constData());
    const CallRecord before = record;
    ManualDialog dialog(nullptr, session, MANUAL_BLOCK_NUMBER, &record);
    QVERIFY(ShowActive(&dialog));
    dialog.okButton()->setFocus();  // so the focus has to come back to a field
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    QCOMPARE(ui_->beeps.size(), size_t(1));
    QCOMPARE(ui_->beeps[0], BOX_ICON_INFORMATION);
    QVERIFY(ui_->boxes.empty());
    QLineEdit* expected = focus == "date" ? dialog.dateEdit() : focus == "time" ? dialog.timeEdit()
                        : focus == "name" ? dialog.nameEdit() : dialog.numberEdit();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(expected));
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
    QVERIFY(memcmp(&record, &before, sizeof record) == 0);
  }

  // The lookup takes the number typed, with the variant's list.
  void duplicateOfTheTypedNumber_data() {
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("duplicate");
    QTest::newRow("blocked on blocked list") << int(MANUAL_BLOCK_NUMBER) << "4165550101" << true;
    QTest::newRow("friend on friends list") << int(MANUAL_FRIEND) << "9055550199" << true;
    QTest::newRow("blocked number added as friend") << int(MANUAL_FRIEND) << "4165550101" << false;
    QTest::newRow("friend's number blocked") << int(MANUAL_BLOCK_NUMBER) << "9055550199" << false;
    QTest::newRow("range added") << int(MANUAL_BLOCK_NUMBER) << "416555????" << false;
    QTest::newRow("friends range added") << int(MANUAL_FRIEND) << "905555????" << false;
    QTest::newRow("number under a blocked range") << int(MANUAL_BLOCK_NUMBER) << "7075550001" << true;
    QTest::newRow("the same range again") << int(MANUAL_BLOCK_NUMBER) << "707555????" << true;
  }
  void duplicateOfTheTypedNumber() {
    QFETCH(int, variant);
    QFETCH(QString, typed);
    QFETCH(bool, duplicate);
    // Opened from the File menu: the record's number is empty.
    CallRecord record = Record("03/21/24", "14:05", "", "");
    ManualDialog dialog(nullptr, session, ManualVariant(variant), &record);
    QVERIFY(ShowActive(&dialog));
    QTest::keyClicks(dialog.numberEdit(), typed);
    QTest::keyClicks(dialog.nameEdit(), "ACME");
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    QVERIFY(ui_->beeps.empty());
    if (duplicate) {
      QCOMPARE(ui_->boxes.size(), size_t(1));
      QCOMPARE(ui_->owners[0], static_cast<QWidget*>(&dialog));
      QCOMPARE(ui_->boxes[0].title, std::string("Vexor"));
      QCOMPARE(ui_->boxes[0].text, typed.toStdString() + " is already in the database.");
      QCOMPARE(ui_->boxes[0].icon, BOX_ICON_ERROR);
      QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.numberEdit()));
      QVERIFY(dialog.isVisible());
      QCOMPARE(record.number[0], '\0');
    } else {
      QVERIFY(ui_->boxes.empty());
      QCOMPARE(dialog.result(), 1);
      QCOMPARE(QString(record.number), typed);
    }
  }

  void okStoresTheFieldsAndCutsTheName() {
    CallRecord record = Record("03/21/24", "14:05", "ABCDEFGHIJKLMNOPQRSTUVWXY", "6135550100");
    int result = -1;
    WhenModal([](ManualDialog* dialog) {
      QVERIFY(dialog);
      // Typed afresh, the date is digits only: eight digits pass as they are.
      dialog->dateEdit()->selectAll();
      QTest::keyClicks(dialog->dateEdit(), "03222024");
      QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    result = RunManualDialog(nullptr, session, MANUAL_BLOCK_NUMBER, &record);
    QCOMPARE(result, 1);
    QCOMPARE(QString(record.date), QString("03222024"));
    QCOMPARE(QString(record.time), QString("14:05"));
    QCOMPARE(QString(record.name), QString("ABCDEFGHIJKLMNOPQRS"));
    QCOMPARE(QString(record.number), QString("6135550100"));
    QVERIFY(ui_->boxes.empty());
    QVERIFY(ui_->beeps.empty());
  }

  void enterPressesOk() {
    CallRecord record = Record("03/21/24", "14:05", "X", "6135550100");
    WhenModal([](ManualDialog* dialog) {
      QVERIFY(dialog);
      QTest::keyClick(dialog->numberEdit(), Qt::Key_Return);
    });
    QCOMPARE(RunManualDialog(nullptr, session, MANUAL_FRIEND, &record), 1);
  }

  void nameBytesRoundTrip() {
    // A caller-ID name in single-byte text: any byte survives the dialog.
    CallRecord record = Record("03/21/24", "14:05", "REN\xC9 C\xD4T\xC9", "6135550100");
    ManualDialog dialog(nullptr, session, MANUAL_BLOCK_NUMBER, &record);
    QCOMPARE(dialog.nameEdit()->text(), QString::fromUtf8("REN\xC3\x89 C\xC3\x94T\xC3\x89"));
    dialog.TryAccept();
    QCOMPARE(dialog.result(), 1);
    QCOMPARE(QByteArray(record.name), QByteArray("REN\xC9 C\xD4T\xC9"));
  }

  void cancelAndEscapeLeaveTheRecord_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("cancel button") << false;
    QTest::newRow("escape key") << true;
  }
  void cancelAndEscapeLeaveTheRecord() {
    QFETCH(bool, escape);
    CallRecord record = Record("03/21/24", "14:05", "X", "");
    const CallRecord before = record;
    WhenModal([escape](ManualDialog* dialog) {
      QVERIFY(dialog);
      QTest::keyClicks(dialog->numberEdit(), "6135550100");
      if (escape) {
        QTest::keyClick(dialog->numberEdit(), Qt::Key_Escape);
      } else {
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
      }
    });
    QCOMPARE(RunManualDialog(nullptr, session, MANUAL_BLOCK_NUMBER, &record), 0);
    QVERIFY(memcmp(&record, &before, sizeof record) == 0);
  }

 private:
  // The fixture's session, made afresh before each case: its lists are what
  // the dialog's duplicate lookup reads.
  Session session{};
  std::unique_ptr<OwnerRecordingFrontEnd> ui_;
};

QTEST_MAIN(ManualDialogTest)
#include "test_manual_dialog.moc"
