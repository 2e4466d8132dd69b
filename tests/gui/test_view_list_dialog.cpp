// The "EDITDLG" viewer: the boxes for a missing and an empty list, the title
// by list, the read-only view with OK disabled, and the list's bytes shown as
// single-byte text with its line ends as line breaks.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <memory>

#include "base/app_context.h"
#include "base/session.h"
#include "dialogs.h"
#include "lists/memfile.h"
#include "owner_recording_front_end.h"
#include "support/test_session.h"
#include "view_list_dialog.h"

namespace {

// Builds an in-memory list holding exactly these bytes. Empty input skips the write, so the result
// is a list of length zero, which the viewer treats differently from a null pointer. The caller
// must close it with mclose; lists stored in gApp's three list fields are closed by cleanup().
MemFile* ListOf(const QByteArray& bytes) {
  MemFile* file = mcreate(nullptr);
  if (file && !bytes.isEmpty()) {
    mwrite(bytes.constData(), 1, static_cast<int>(bytes.size()), file);
    // The write leaves the position after the last byte, so go back to the start before handing
    // the list over.
    mseek(file, 0, 0);
  }
  return file;
}

// Notes where the box's owner stands when a box comes up.
class PlacementUi : public OwnerRecordingFrontEnd {
 public:
  void MessageBox(const char* title, const char* text, BoxIcon icon) override {
    if (QWidget* owner = BoxOwnerScope::Current()) ownerCentre = owner->geometry().center();
    OwnerRecordingFrontEnd::MessageBox(title, text, icon);
  }
  QPoint ownerCentre;
};

}  // namespace

class ViewListDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    ResetSession(session);
    ui_ = std::make_unique<OwnerRecordingFrontEnd>();
    SetFrontEnd(ui_.get());
  }

  void cleanup() {
    AppContext& app = session.app;
    for (MemFile** list : {&app.blockedNumbers, &app.blockedNames, &app.friends}) {
      mclose(*list, 0, 1);
      *list = nullptr;
    }
    SetFrontEnd(nullptr);
  }

  void noListGivesItsBoxAndNoDialog() {
    ViewListDialog dialog(nullptr, session);
    QCOMPARE(dialog.Load(nullptr), 0);
    QCOMPARE(ui_->boxes.size(), size_t(1));
    QCOMPARE(ui_->owners[0], static_cast<QWidget*>(&dialog));
    QCOMPARE(ui_->boxes[0].title, std::string("Vexor"));
    QCOMPARE(ui_->boxes[0].text, std::string("Database not available"));
    QCOMPARE(ui_->boxes[0].icon, BOX_ICON_INFORMATION);
    // The whole run ends at the box: no modal loop waits for anyone.
    QCOMPARE(RunViewListDialog(nullptr, session, nullptr), 0);
    QCOMPARE(ui_->boxes.size(), size_t(2));
  }

  void emptyListGivesTrelkBox() {
    session.app.blockedNames = ListOf("");
    ViewListDialog dialog(nullptr, session);
    QCOMPARE(dialog.Load(session.app.blockedNames), 0);
    QCOMPARE(ui_->boxes.size(), size_t(1));
    QCOMPARE(ui_->owners[0], static_cast<QWidget*>(&dialog));
    QCOMPARE(ui_->boxes[0].title, std::string("trelk"));
    QCOMPARE(ui_->boxes[0].text, std::string("Database is empty"));
    QCOMPARE(ui_->boxes[0].icon, BOX_ICON_NONE);
    QCOMPARE(RunViewListDialog(nullptr, session, session.app.blockedNames), 0);
  }

  // The box of a viewer that never shows is centred on the viewer, so the
  // viewer stands where it would have shown, over the main window, not in
  // its corner.
  void boxStandsOverTheOwner() {
    PlacementUi placement;
    SetFrontEnd(&placement);
    session.app.friends = ListOf("");
    QWidget owner;
    owner.setGeometry(200, 150, 640, 480);
    owner.show();
    for (MemFile* list : {static_cast<MemFile*>(nullptr), session.app.friends}) {
      placement.ownerCentre = QPoint();
      QCOMPARE(RunViewListDialog(&owner, session, list), 0);
      QCOMPARE(placement.boxes.size(), size_t(list ? 2 : 1));
      QVERIFY2((placement.ownerCentre - owner.geometry().center()).manhattanLength() <= 4,
               qPrintable(QString("box centred at %1,%2")
                              .arg(placement.ownerCentre.x())
                              .arg(placement.ownerCentre.y())));
    }
    SetFrontEnd(ui_.get());
  }

  void titleByList_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("title");
    QTest::newRow("blocked numbers") << 0 << "View blocked numbers database";
    QTest::newRow("blocked names") << 1 << "View blocked names database";
    QTest::newRow("friends") << 2 << "View friends numbers database";
    QTest::newRow("another list keeps the form's caption") << 3 << "Dialog";
  }
  void titleByList() {
    QFETCH(int, which);
    QFETCH(QString, title);
    session.app.blockedNumbers = ListOf("4165550101  03/21/24  SMITH JOHN\r\n");
    session.app.blockedNames = ListOf("SMITH JOHN\r\n");
    session.app.friends = ListOf("9055550199  03/22/24  MOM\r\n");
    std::unique_ptr<MemFile, void (*)(MemFile*)> other(ListOf("x\r\n"),
                                                       [](MemFile* f) { mclose(f, 0, 1); });
    MemFile* lists[] = {session.app.blockedNumbers, session.app.blockedNames, session.app.friends,
                        other.get()};
    ViewListDialog dialog(nullptr, session);
    QCOMPARE(dialog.Load(lists[which]), 1);
    QCOMPARE(dialog.windowTitle(), title);
    QVERIFY(ui_->boxes.empty());
  }

  void viewIsReadOnlyWithOkDisabled() {
    session.app.blockedNumbers = ListOf(
        "4165550101  03/21/24  SMITH JOHN\r\n"
        "6135550100  03/21/24  ACME\r\n");
    ViewListDialog dialog(nullptr, session);
    QCOMPARE(dialog.Load(session.app.blockedNumbers), 1);
    QCOMPARE(dialog.view()->toPlainText(),
             QString("4165550101  03/21/24  SMITH JOHN\n6135550100  03/21/24  ACME\n"));
    QCOMPARE(dialog.view()->document()->blockCount(), 3);  // two lines and the empty last
    QVERIFY(dialog.view()->isReadOnly());
    QVERIFY(!dialog.okButton()->isEnabled());
    QVERIFY(dialog.cancelButton()->isEnabled());
    // Typing changes nothing.
    dialog.show();
    QTest::keyClicks(dialog.view(), "zz");
    QTest::keyClick(dialog.view(), Qt::Key_Delete);
    QCOMPARE(dialog.view()->toPlainText().left(10), QString("4165550101"));
  }

  void viewShowsWhatIsInMemoryNow() {
    // An addition of this run, not yet on disk, is shown.
    session.app.friends = ListOf("9055550199  03/22/24  MOM\r\n");
    mseek(session.app.friends, 0, 0);
    minsert("4165550101  03/21/24  DAD", session.app.friends);
    ViewListDialog dialog(nullptr, session);
    QCOMPARE(dialog.Load(session.app.friends), 1);
    QVERIFY(dialog.view()->toPlainText().contains("DAD"));
    QVERIFY(dialog.view()->toPlainText().contains("MOM"));
  }

  void bytesAsShown_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("CR LF") << QByteArray("A\r\nB\r\n") << QString("A\nB\n");
    QTest::newRow("LF alone") << QByteArray("A\nB") << QString("A\nB");
    QTest::newRow("CR alone") << QByteArray("A\rB") << QString("A\nB");
    QTest::newRow("blank line kept") << QByteArray("A\r\n\r\nB") << QString("A\n\nB");
    // 0xC9 followed by a space is not valid UTF-8, so each byte becomes the character of the same
    // number: U+00C9 and U+00FF, written here as UTF-8 pairs.
    QTest::newRow("Latin-1 bytes") << QByteArray("REN\xC9 \xFF") << QString::fromUtf8("REN\xC3\x89 \xC3\xBF");
    QTest::newRow("UTF-8 line") << QByteArray("CAF\xC3\x89 M\xC3\x9CLLER\r\n")
                                << QString::fromUtf8("CAF\xC3\x89 M\xC3\x9CLLER\n");
    // Each line on its own: a Latin-1 line leaves the UTF-8 one beside it alone.
    QTest::newRow("UTF-8 beside Latin-1") << QByteArray("CAF\xC3\x89\r\nREN\xC9\r\n")
                                          << QString::fromUtf8("CAF\xC3\x89\nREN\xC3\x89\n");
    // The explicit size of 6 is needed: without it QByteArray would stop at the NUL and hold only
    // "A". The NUL is shown as a space.
    QTest::newRow("NUL does not hide the rest") << QByteArray("A\0B\r\nC", 6) << QString("A B\nC");
  }
  void bytesAsShown() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(ListTextForView(bytes.constData(), static_cast<int>(bytes.size())), shown);
  }

  // OK is disabled, so every way out of the shown viewer gives 0.
  void everyWayOutGivesZero_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("escape") << "escape";
    QTest::newRow("close box") << "close";
    QTest::newRow("enter") << "enter";
  }
  void everyWayOutGivesZero() {
    QFETCH(QString, how);
    session.app.blockedNames = ListOf("SMITH JOHN\r\n");
    QTimer::singleShot(0, [how] {
      QPointer<QWidget> modal = QApplication::activeModalWidget();
      QTimer::singleShot(5000, [modal] {
        if (modal) modal->close();
      });
      auto* dialog = dynamic_cast<ViewListDialog*>(modal.data());
      QVERIFY(dialog);
      QVERIFY(dialog->isVisible());
      QCOMPARE(dialog->windowTitle(), QString("View blocked names database"));
      if (how == "cancel") QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
      if (how == "escape") QTest::keyClick(dialog->view(), Qt::Key_Escape);
      if (how == "close") dialog->close();
      if (how == "enter") {
        // The disabled OK does not answer Enter; the dialog stays until Cancel.
        QTest::keyClick(dialog->view(), Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
      }
    });
    QCOMPARE(RunViewListDialog(nullptr, session, session.app.blockedNames), 0);
  }

 private:
  // The fixture's session, made afresh before each case: the title comes
  // from which of its lists is shown.
  Session session{};
  std::unique_ptr<OwnerRecordingFrontEnd> ui_;
};

QTEST_MAIN(ViewListDialogTest)
#include "test_view_list_dialog.moc"
