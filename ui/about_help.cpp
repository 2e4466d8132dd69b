#include "about_help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <cstdio>

#include "base/front_end.h"
#include "box_owner.h"
#include "dialogs.h"
#include "help_viewer.h"

namespace {

HelpUrlOpener gOpener = nullptr;

bool OpenWithDesktop(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace

const char kPurposeText[] =
    "VEXOR is a program used to block unwanted phone\n"
    "calls. It does this by using a dial-up type\n"
    "modem that has call display capability.\n"
    "\n"
    "For more information click on the Help menu -> Help.";

void AboutText(char* text, size_t size) {
  // Four ten-digit numbers, three dots and the terminator take 44 bytes at most.
  char version[64];
  GetVersionText(version, sizeof version);
  snprintf(text, size, "VEXOR version %s\n\nWritten by the Vexor developers.", version);
}

void ShowAboutBox(QWidget* owner) {
  char text[128];
  AboutText(text, sizeof text);
  ShowBoxOver(owner, "Vexor", text, BOX_ICON_NONE);
}

void SetHelpUrlOpener(HelpUrlOpener opener) { gOpener = opener; }

namespace {

// "vexor.html" beside the executable (a build), else where an install puts
// it, the program's data in share/vexor beside the bin folder; empty when
// neither is readable.
QString HelpPagePath() {
  const QString folder = QCoreApplication::applicationDirPath();
  if (folder.isEmpty()) return QString();
  for (const QString& candidate :
       {folder + QStringLiteral("/vexor.html"),
        folder + QStringLiteral("/../share/vexor/vexor.html")}) {
    // Readable, not merely present: a page the browser cannot read is no help.
    QFile page(candidate);
    if (!page.open(QIODevice::ReadOnly)) continue;
    page.close();
    return QDir::cleanPath(candidate);
  }
  return QString();
}

bool HandToDesktop(const QString& path) {
  const QUrl url = QUrl::fromLocalFile(path);
  return gOpener ? gOpener(url) : OpenWithDesktop(url);
}

}  // namespace

int OpenHelpPage(QWidget*) {
  const QString path = HelpPagePath();
  return !path.isEmpty() && HandToDesktop(path) ? 1 : 0;
}

void ShowHelp(QWidget* owner) {
  const QString path = HelpPagePath();
  if (path.isEmpty()) {
    ShowBoxOver(owner, "Vexor", kPurposeText, BOX_ICON_NONE);
    return;
  }
  // Without a program for the page (no launcher at all on a minimal
  // install), the purpose box would only point back at this very menu.
  if (!HandToDesktop(path)) ShowHelpViewer(owner, path);
}
