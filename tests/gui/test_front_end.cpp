// The Qt user-interface port's boxes: a real box shows the core's title, text
// and icon, owned by the window that asked (the innermost BoxOwnerScope, as
// the add dialog is), with its text as it is (a
// caller's name full of markup is not rendered, one sent as UTF-8 shows as
// UTF-8); the printed form writes one line per box.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include "base/session.h"
#include "box_owner.h"
#include "qt_front_end.h"

namespace {

// Asking for a box blocks the caller until the box is closed, so each test arms WhenBoxUp first
// and only then asks. The armed timer fires inside the box's own event loop, copies what the box
// shows into a SeenBox and presses OK. The checks after the call therefore read the copy and never
// touch the box itself. The expected parent comes from the BoxOwnerScope objects alive at that
// moment, or from the owner passed to ShowBoxOver. The printed form needs no window and is
// compared as plain bytes.
struct SeenBox {
  bool shown = false;
  QWidget* parent = nullptr;
  QString title;
  QString text;
  Qt::TextFormat format = Qt::AutoText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

// Notes the next modal box once it is up, then presses its OK.
void WhenBoxUp(SeenBox* seen) {
  // A zero timer waits for an event loop to run, which here is the modal box's own. It writes
  // through the caller's pointer, so the SeenBox must outlive the call that opens the box.
  QTimer::singleShot(0, [seen] {
    // The cast gives null for a modal widget that is no message box; shown then stays false and
    // the caller's check fails.
    QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen->shown = true;
    seen->parent = box->parentWidget();
    seen->title = box->windowTitle();
    seen->text = box->text();
    seen->format = box->textFormat();
    seen->icon = box->icon();
    seen->buttons = box->standardButtons();
    // Pressing OK ends the box, so this comes after all the fields have been copied.
    box->button(QMessageBox::Ok)->click();
  });
  // A box that did not come up, or did not go, must not hang the test.
  QTimer::singleShot(3000, [] {
    // Closing the widget ends its modal loop, so the blocked call returns and the test fails on
    // its checks.
    if (QWidget* up = QApplication::activeModalWidget()) up->close();
  });
}

}  // namespace

class FrontEndTest : public QObject {
  Q_OBJECT

 private slots:
  void realBoxShowsTextAsItIs_data() {
    // The text is passed as raw bytes because one row is not valid UTF-8. The icons are passed as
    // int, so neither enum has to be a registered meta-type.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("shownIcon");
    QTest::newRow("markup in a caller's name")
        << QByteArray("<b>ACME</b> & <i>CO</i> inserted on database.")
        << "<b>ACME</b> & <i>CO</i> inserted on database." << int(BOX_ICON_INFORMATION)
        << int(QMessageBox::Information);
    QTest::newRow("an image tag") << QByteArray("<img src=/x.png>JOE / x inserted on database.")
                                  << "<img src=/x.png>JOE / x inserted on database."
                                  << int(BOX_ICON_INFORMATION) << int(QMessageBox::Information);
    QTest::newRow("a name sent as UTF-8")
        << QByteArray("6135550123 / G\xC3\x89RARD inserted on database.")
        << QString::fromUtf8("6135550123 / G\xC3\x89RARD inserted on database.")
        << int(BOX_ICON_INFORMATION) << int(QMessageBox::Information);
    // A lone C9 followed by R is not valid UTF-8, since a lead byte needs a continuation byte
    // after it. The port has to read it as Latin-1, and the expected text is the same as in the
    // row above.
    QTest::newRow("a name sent as Latin-1")
        << QByteArray("6135550123 / G\xC9RARD inserted on database.")
        << QString::fromUtf8("6135550123 / G\xC3\x89RARD inserted on database.")
        << int(BOX_ICON_INFORMATION) << int(QMessageBox::Information);
    QTest::newRow("error") << QByteArray("No modem detected.") << "No modem detected."
                           << int(BOX_ICON_ERROR) << int(QMessageBox::Critical);
    QTest::newRow("warning") << QByteArray("CreateFontIndirect failed, rc = 2")
                             << "CreateFontIndirect failed, rc = 2" << int(BOX_ICON_WARNING)
                             << int(QMessageBox::Warning);
    QTest::newRow("no icon, two lines") << QByteArray("VEXOR version 1.0.0.0\n\nby us")
                                        << "VEXOR version 1.0.0.0\n\nby us" << int(BOX_ICON_NONE)
                                        << int(QMessageBox::NoIcon);
  }
  void realBoxShowsTextAsItIs() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(int, icon);
    QFETCH(int, shownIcon);
    QtFrontEnd port(false);
    QWidget owner;
    SeenBox seen;
    WhenBoxUp(&seen);
    // Declared after owner, the scope ends before the window it points to is destroyed.
    BoxOwnerScope over(&owner);
    port.MessageBox("Vexor", bytes.constData(), BoxIcon(icon));
    QVERIFY(seen.shown);
    QCOMPARE(seen.parent, &owner);
    QCOMPARE(seen.title, QString("Vexor"));
    QCOMPARE(seen.text, text);
    // Plain text is what keeps the tags visible: under AutoText Qt would take a text with <b> in
    // it for rich text and render it.
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(int(seen.icon), shownIcon);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  }

  // With no scope alive the box has no parent. The title differs from the other test's, which
  // shows that it comes from the caller.
  void realBoxWithoutOwner() {
    QtFrontEnd port(false);
    SeenBox seen;
    WhenBoxUp(&seen);
    port.MessageBox("trelk", "Database is empty", BOX_ICON_NONE);
    QVERIFY(seen.shown);
    QCOMPARE(seen.parent, static_cast<QWidget*>(nullptr));
    QCOMPARE(seen.title, QString("trelk"));
  }

  // Whoever asked last owns the box; a scope that ended gives its window
  // back to the one around it, and none is left once all have ended.
  void boxStandsOverTheInnermostScope() {
    QtFrontEnd port(false);
    // ShowBox takes no port argument, so the port must be set here before any case runs.
    SetFrontEnd(&port);
    QWidget window;
    QWidget dialog;
    struct Case {
      const char* name;
      std::function<void()> ask;
      QWidget* owner;
    };
    const Case cases[] = {
        {"outer scope", [&] { BoxOwnerScope a(&window); ShowBox("x", BOX_ICON_NONE); }, &window},
        {"inner scope",
         [&] {
           BoxOwnerScope a(&window);
           BoxOwnerScope b(&dialog);
           ShowBox("x", BOX_ICON_NONE);
         },
         &dialog},
        {"inner scope ended",
         [&] {
           // The inner scope has already ended when the box is asked for, so the owner is the
           // window again and not the last one named.
           BoxOwnerScope a(&window);
           { BoxOwnerScope b(&dialog); }
           ShowBox("x", BOX_ICON_NONE);
         },
         &window},
        {"a dialog's own box inside the window's scope",
         [&] {
           BoxOwnerScope a(&window);
           // The owner given in the call wins over the scope around it.
           ShowBoxOver(&dialog, "Vexor", "x", BOX_ICON_NONE);
         },
         &dialog},
        {"every scope ended",
         [&] {
           { BoxOwnerScope a(&window); }
           ShowBox("x", BOX_ICON_NONE);
         },
         nullptr},
    };
    for (const Case& c : cases) {
      SeenBox seen;
      // One arming serves one box, so every case arms its own.
      WhenBoxUp(&seen);
      c.ask();
      // The case's name goes into the message, as the line number is the same for all of them.
      QVERIFY2(seen.shown, c.name);
      QVERIFY2(seen.parent == c.owner, c.name);
    }
    {
      // A dialog's own box leaves the window's scope as it found it.
      BoxOwnerScope a(&window);
      SeenBox first;
      WhenBoxUp(&first);
      ShowBoxOver(&dialog, "Vexor", "x", BOX_ICON_NONE);
      // Armed only after the first box has gone; armed earlier, its timer would fire on the first
      // box.
      SeenBox second;
      WhenBoxUp(&second);
      ShowBox("x", BOX_ICON_NONE);
      QVERIFY(first.shown && second.shown);
      QCOMPARE(first.parent, &dialog);
      QCOMPARE(second.parent, &window);
    }
    QCOMPARE(BoxOwnerScope::Current(), static_cast<QWidget*>(nullptr));
    // The port is a local of this test, so its address must not stay set after the test returns.
    SetFrontEnd(nullptr);
  }

  void addDialogStandsOverTheScope() {
    QtFrontEnd port(false);
    Session session{};
    QWidget window;
    // The cast gives both entries one type, without which the list's type could not be deduced.
    for (QWidget* owner : {&window, static_cast<QWidget*>(nullptr)}) {
      // Starts as the window, so the pass without an owner succeeds only if the timer really
      // stored a null parent; the seen flag covers the other pass.
      QPointer<QWidget> parent = &window;
      bool seen = false;
      QTimer::singleShot(0, [&parent, &seen] {
        QWidget* up = QApplication::activeModalWidget();
        if (!up) return;
        seen = true;
        parent = up->parentWidget();
        up->close();
      });
      QTimer::singleShot(3000, [] {
        if (QWidget* up = QApplication::activeModalWidget()) up->close();
      });
      CallRecord record{};
      // Held by pointer so that the scope exists only in the pass that has an owner; it ends with
      // that pass.
      std::unique_ptr<BoxOwnerScope> over;
      if (owner) over = std::make_unique<BoxOwnerScope>(owner);
      QCOMPARE(port.ManualDialog(session, MANUAL_FRIEND, &record), 0);  // closed: cancelled
      QVERIFY(seen);
      QCOMPARE(parent.data(), owner);
    }
  }

  void printedLine_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("none") << QByteArray("Vexor already running.") << int(BOX_ICON_NONE)
                          << QByteArray("box: none Vexor: Vexor already running.");
    QTest::newRow("error") << QByteArray("No modem detected.") << int(BOX_ICON_ERROR)
                           << QByteArray("box: error Vexor: No modem detected.");
    QTest::newRow("warning") << QByteArray("x") << int(BOX_ICON_WARNING)
                             << QByteArray("box: warning Vexor: x");
    QTest::newRow("information") << QByteArray("x") << int(BOX_ICON_INFORMATION)
                                 << QByteArray("box: information Vexor: x");
    // The expected line holds a backslash and an n for each break, so a box stays on one printed
    // line. CR LF counts once, while the two LFs before e give two.
    QTest::newRow("LF, CR LF and a lone CR each one \\n")
        << QByteArray("a\nb\r\nc\rd\n\ne") << int(BOX_ICON_NONE)
        << QByteArray("box: none Vexor: a\\nb\\nc\\nd\\n\\ne");
  }
  void printedLine() {
    QFETCH(QByteArray, text);
    QFETCH(int, icon);
    QFETCH(QByteArray, line);
    QCOMPARE(PrintedBoxLine("Vexor", text.constData(), BoxIcon(icon)), line);
  }
};

QTEST_MAIN(FrontEndTest)
#include "test_front_end.moc"
