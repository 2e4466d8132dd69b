// About and Help: the version box, the help page beside the executable (or in
// an install's share/vexor) handed to the desktop (answered here by a fake opener, never a browser), the
// purpose box when the page is missing, unreadable or cannot be opened, and
// the application icon in the resources.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "about_help.h"
#include "dialogs.h"
#include "support/recording_front_end.h"

namespace {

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

QString PagePath() { return QCoreApplication::applicationDirPath() + "/vexor.html"; }

void RemovePage() {
  QFile::remove(PagePath());
  QDir().rmdir(PagePath());
}

}  // namespace

class AboutHelpTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    ui_ = std::make_unique<RecordingFrontEnd>();
    SetFrontEnd(ui_.get());
    OpenedUrls.clear();
    OpenerAnswer = true;
    SetHelpUrlOpener(&FakeOpener);
    RemovePage();
  }

  void cleanup() {
    RemovePage();
    SetHelpUrlOpener(nullptr);
    SetFrontEnd(nullptr);
  }

  void aboutShowsTheCompiledInVersion() {
    QWidget owner;
    ShowAboutBox(&owner);
    QCOMPARE(ui_->boxes.size(), size_t(1));
    const RecordedBox& box = ui_->boxes[0];
    QCOMPARE(box.owner, static_cast<void*>(&owner));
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
    QCOMPARE(ui_->boxes[0].owner, static_cast<void*>(&owner));
    QCOMPARE(ui_->boxes[0].title, std::string("Vexor"));
    QCOMPARE(ui_->boxes[0].text, std::string(kPurpose));
    QCOMPARE(ui_->boxes[0].icon, BOX_ICON_NONE);
  }

  void helpOpensThePageBesideTheExecutable() {
    QFile page(PagePath());
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html><body>help</body></html>\n");
    page.close();
    ShowHelp(nullptr);
    QCOMPARE(OpenedUrls.size(), size_t(1));
    QCOMPARE(OpenedUrls[0], QUrl::fromLocalFile(PagePath()));
    QVERIFY(OpenedUrls[0].isLocalFile());
    QVERIFY(ui_->boxes.empty());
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

  void helpThatCannotBeOpenedShowsThePurpose() {
    QFile page(PagePath());
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    OpenerAnswer = false;  // no program for the page
    ShowHelp(nullptr);
    QCOMPARE(OpenedUrls.size(), size_t(1));
    QCOMPARE(ui_->boxes.size(), size_t(1));
    QCOMPARE(ui_->boxes[0].text, std::string(kPurpose));
    QCOMPARE(OpenHelpPage(nullptr), 0);
  }

  void helpThatIsNoReadableFileShowsThePurpose() {
    // A folder by the page's name cannot be read as a page.
    QVERIFY(QDir().mkdir(PagePath()));
    ShowHelp(nullptr);
    QVERIFY(OpenedUrls.empty());
    QCOMPARE(ui_->boxes.size(), size_t(1));
    QCOMPARE(ui_->boxes[0].text, std::string(kPurpose));
  }

  void iconRendersAtTrayAndWindowSizes() {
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
          if (c.alpha() < 128) continue;
          if (c.blue() > 100 && c.red() < 90) blue = true;
          if (c.red() > 160 && c.green() < 90 && c.blue() < 90) red = true;
        }
      }
      QVERIFY2(blue && red, qPrintable(QString("icon at %1 px").arg(size)));
    }
  }

 private:
  std::unique_ptr<RecordingFrontEnd> ui_;
};

QTEST_MAIN(AboutHelpTest)
#include "test_about_help.moc"
