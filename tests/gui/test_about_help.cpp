// About and Help: the version box, the help page beside the executable (or
// in an install's share/vexor) handed to the desktop (answered here by a fake
// opener, never a browser), the program's own viewer when the desktop cannot
// open it, the purpose box when the page is missing or unreadable, and the
// application icon in the resources.
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "about_help.h"
#include "dialogs.h"
#include "owner_recording_front_end.h"

namespace {

// Kept at file scope because FakeOpener is installed as a plain function pointer and can capture
// nothing; init() resets both so that no test sees another's calls.
std::vector<QUrl> OpenedUrls;
bool OpenerAnswer = true;
bool FakeOpener(const QUrl& url) {
  OpenedUrls.push_back(url);
  return OpenerAnswer;
}

const char kPurpose[] =
    "VEXOR is a program used to block unwanted phone\n"
    "calls. It does this by using a dial-up type\n"
    "modem that has call display capability.\n"
    "\n"
    "For more information click on the Help menu -> Help.";

// The running application is the test itself, so the page is made and removed in the test
// executable's own folder.
QString PagePath() { return QCoreApplication::applicationDirPath() + "/vexor.html"; }

void RemovePage() {
  QFile::remove(PagePath());
  QDir().rmdir(PagePath());
  QFile::remove(QCoreApplication::applicationDirPath() + "/vexor-other.html");
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  return file.write(bytes) == bytes.size();
}

// A help page with a title and a link to a second page beside it.
bool WriteLinkedPages() {
  return WriteFile(PagePath(),
                   "<html><head><title>Test help page</title></head><body>"
                   "<p><a href=\"vexor-other.html\">more</a></p></body></html>\n") &&
         WriteFile(QCoreApplication::applicationDirPath() + "/vexor-other.html",
                   "<html><head><title>Second page</title></head><body>"
                   "<p>more help</p></body></html>\n");
}

// The help viewers that are open.
QList<QDialog*> Viewers() {
  QList<QDialog*> viewers;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(w);
    if (dialog && dialog->isVisible() && dialog->findChild<QTextBrowser*>()) viewers << dialog;
  }
  return viewers;
}

void CloseViewers() {
  for (QDialog* viewer : Viewers()) viewer->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

class AboutHelpTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    ui_ = std::make_unique<OwnerRecordingFrontEnd>();
    SetFrontEnd(ui_.get());
    OpenedUrls.clear();
    OpenerAnswer = true;
    SetHelpUrlOpener(&FakeOpener);
    RemovePage();
  }

  void cleanup() {
    CloseViewers();
    RemovePage();
    SetHelpUrlOpener(nullptr);
    SetFrontEnd(nullptr);
  }

  void aboutShowsTheCompiledInVersion() {
    QWidget owner;
    ShowAboutBox(&owner);
    QCOMPARE(ui_->boxes.size(), size_t(1));
    const RecordedBox& box = ui_->boxes[0];
    QCOMPARE(ui_->owners[0], &owner);
    QCOMPARE(box.title, std::string("Vexor"));
    QCOMPARE(box.icon, BOX_ICON_NONE);
    const std::string version = std::to_string(VEXOR_VERSION_MAJOR) + "." +
                                std::to_string(VEXOR_VERSION_MINOR) + "." +
                                std::to_string(VEXOR_VERSION_PATCH) + "." +
                                std::to_string(VEXOR_VERSION_TWEAK);
    // The version line, an empty line, then one line naming the maker.
    const QStringList lines = QString::fromStdString(box.text).split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QString::fromStdString("VEXOR version " + version));
    QCOMPARE(lines[1], QString());
    QVERIFY(!lines[2].isEmpty());
  }

  void versionTextHasFourNumbers() {
    char text[64];
    GetVersionText(text, sizeof text);
    const QStringList parts = QString(text).split('.');
    QCOMPARE(parts.size(), 4);
    for (const QString& part : parts) {
      bool number = false;
      part.toUInt(&number);
      // An empty part fails too: "1..2.3" splits into four parts, but toUInt rejects the second.
      QVERIFY2(number, text);
    }
    // A short buffer is cut, never overrun.
    char small[4];
    GetVersionText(small, sizeof small);
    QCOMPARE(strlen(small), size_t(3));
  }

  void helpWithoutPageShowsThePurpose() {
    QWidget owner;
    ShowHelp(&owner);
    QVERIFY(OpenedUrls.empty());
    QCOMPARE(ui_->boxes.size(), size_t(1));
    QCOMPARE(ui_->owners[0], &owner);
    QCOMPARE(ui_->boxes[0].title, std::string("Vexor"));
    QCOMPARE(ui_->boxes[0].text, std::string(kPurpose));
    QCOMPARE(ui_->boxes[0].icon, BOX_ICON_NONE);
  }

  void helpOpensThePageBesideTheExecutable() {
    QFile page(PagePath());
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html><body>help</body></html>\n");
    // Closing flushes the buffered write before ShowHelp looks for the page.
    page.close();
    ShowHelp(nullptr);
    QCOMPARE(OpenedUrls.size(), size_t(1));
    QCOMPARE(OpenedUrls[0], QUrl::fromLocalFile(PagePath()));
    QVERIFY(OpenedUrls[0].isLocalFile());
    QVERIFY(ui_->boxes.empty());
    // Comes last, so another call to the opener cannot upset the count checked above.
    QCOMPARE(OpenHelpPage(nullptr), 1);
  }

  void helpOpensThePageWhereAnInstallPutsIt() {
    // bin/ and share/vexor/ side by side, as under an install prefix.
    const QString data = QCoreApplication::applicationDirPath() + "/../share/vexor";
    QVERIFY(QDir().mkpath(data));
    QFile page(data + "/vexor.html");
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    ShowHelp(nullptr);
    QVERIFY(page.remove());
    QCOMPARE(OpenedUrls.size(), size_t(1));
    QCOMPARE(OpenedUrls[0], QUrl::fromLocalFile(QDir::cleanPath(page.fileName())));
    QVERIFY(ui_->boxes.empty());
  }

  // The desktop has no program for the page: the program's own viewer shows
  // it, titled by the page, owned by the window, and no box points back at
  // the menu.
  void helpThatCannotBeOpenedShowsItInTheProgramsViewer() {
    QVERIFY(WriteLinkedPages());
    OpenerAnswer = false;
    QWidget owner;
    ShowHelp(&owner);
    QCOMPARE(OpenedUrls.size(), size_t(1));
    QVERIFY(ui_->boxes.empty());
    const QList<QDialog*> viewers = Viewers();
    QCOMPARE(viewers.size(), 1);
    QCOMPARE(viewers[0]->parentWidget(), &owner);
    QCOMPARE(viewers[0]->windowTitle(), QString("Test help page"));
    auto* page = viewers[0]->findChild<QTextBrowser*>();
    QCOMPARE(page->source(), QUrl::fromLocalFile(PagePath()));
    QVERIFY(page->toPlainText().contains("more"));
    QVERIFY(!viewers[0]->isModal());
    QCOMPARE(OpenHelpPage(nullptr), 0);
  }

  // With QDesktopServices itself and no launcher on the PATH (a minimal
  // install), the page still shows.
  void helpWithoutAnyLauncherShowsItInTheProgramsViewer() {
    QVERIFY(WriteLinkedPages());
    SetHelpUrlOpener(nullptr);
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", empty.path().toLocal8Bit());
    ShowHelp(nullptr);
    qputenv("PATH", path);
    QVERIFY(ui_->boxes.empty());
    const QList<QDialog*> viewers = Viewers();
    QCOMPARE(viewers.size(), 1);
    QCOMPARE(viewers[0]->windowTitle(), QString("Test help page"));
  }

  // A link is followed inside the viewer, which takes the new page's title;
  // Help again brings the one viewer back to the help page.
  void viewerFollowsLinksAndStaysOne() {
    QVERIFY(WriteLinkedPages());
    OpenerAnswer = false;
    ShowHelp(nullptr);
    QCOMPARE(Viewers().size(), 1);
    QDialog* viewer = Viewers()[0];
    auto* page = viewer->findChild<QTextBrowser*>();
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Tab);  // to the link
    QTest::keyClick(page, Qt::Key_Return);
    QCOMPARE(page->source().fileName(), QString("vexor-other.html"));
    QCOMPARE(viewer->windowTitle(), QString("Second page"));
    ShowHelp(nullptr);
    QCOMPARE(Viewers(), QList<QDialog*>{viewer});
    QCOMPARE(viewer->windowTitle(), QString("Test help page"));
  }

  // A page without a title is shown under the program's name.
  void untitledPageIsShownUnderTheProgramsName() {
    QVERIFY(WriteFile(PagePath(), "<p>help</p>\n"));
    OpenerAnswer = false;
    ShowHelp(nullptr);
    QCOMPARE(Viewers().size(), 1);
    QCOMPARE(Viewers()[0]->windowTitle(), QString("Vexor"));
    QVERIFY(ui_->boxes.empty());
  }

  void helpThatIsNoReadableFileShowsThePurpose() {
    // A folder by the page's name cannot be read as a page.
    QVERIFY(QDir().mkdir(PagePath()));
    ShowHelp(nullptr);
    // The opener would answer true here, so the box must come from a check made before it.
    QVERIFY(OpenedUrls.empty());
    QCOMPARE(ui_->boxes.size(), size_t(1));
    QCOMPARE(ui_->boxes[0].text, std::string(kPurpose));
  }

  void iconRendersAtTrayAndWindowSizes() {
    // Registers the resources explicitly, as the linker can drop their initializer when they sit
    // in a static library.
    Q_INIT_RESOURCE(vexor);
    QVERIFY(QFile::exists(":/vexor.svg"));
    QIcon icon(":/vexor.svg");
    for (int size : {16, 22, 32, 64}) {
      const QImage image = icon.pixmap(size, size).toImage();
      QVERIFY2(!image.isNull(), "the SVG icon does not render: is Qt's SVG plugin (libqt6svg6) installed?");
      // Both the blue handset and the red stop mark show.
      bool blue = false;
      bool red = false;
      for (int y = 0; y < image.height(); y++) {
        for (int x = 0; x < image.width(); x++) {
          const QColor c = image.pixelColor(x, y);
          // Pixels less than about half opaque, such as smoothed edges, prove no colour.
          if (c.alpha() < 128) continue;
          // The upper bounds keep white out: 255,255,255 passes the blue minimum but fails the red
          // limit, and likewise fails the green limit below.
          if (c.blue() > 100 && c.red() < 90) blue = true;
          if (c.red() > 160 && c.green() < 90 && c.blue() < 90) red = true;
        }
      }
      // Both flags start false for each size, so one good size cannot cover for another.
      QVERIFY2(blue && red, qPrintable(QString("icon at %1 px").arg(size)));
    }
  }

 private:
  std::unique_ptr<OwnerRecordingFrontEnd> ui_;
};

QTEST_MAIN(AboutHelpTest)
#include "test_about_help.moc"
