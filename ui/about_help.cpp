#include "about_help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <cstdio>

#include "base/front_end.h"
#include "dialogs.h"

// An empty number in CMake (a three-part version) counts as 0.
#ifndef VEXOR_VERSION_MAJOR
#define VEXOR_VERSION_MAJOR 0
#endif
#ifndef VEXOR_VERSION_MINOR
#define VEXOR_VERSION_MINOR 0
#endif
#ifndef VEXOR_VERSION_PATCH
#define VEXOR_VERSION_PATCH 0
#endif
#ifndef VEXOR_VERSION_TWEAK
#define VEXOR_VERSION_TWEAK 0
#endif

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

void GetVersionText(char* text, size_t size) {
  if (size == 0) return;
  snprintf(text, size, "%u.%u.%u.%u", static_cast<unsigned>(VEXOR_VERSION_MAJOR + 0),
           static_cast<unsigned>(VEXOR_VERSION_MINOR + 0),
           static_cast<unsigned>(VEXOR_VERSION_PATCH + 0),
           static_cast<unsigned>(VEXOR_VERSION_TWEAK + 0));
}

void AboutText(char* text, size_t size) {
  char version[64];
  GetVersionText(version, sizeof version);
  snprintf(text, size, "VEXOR version %s\n\nWritten by the Vexor developers.", version);
}

void ShowAboutBox(QWidget* owner) {
  char text[128];
  AboutText(text, sizeof text);
  Front().MessageBox(owner, "Vexor", text, BOX_ICON_NONE);
}

void SetHelpUrlOpener(HelpUrlOpener opener) { gOpener = opener; }

int OpenHelpPage(QWidget*) {
  const QString folder = QCoreApplication::applicationDirPath();
  if (folder.isEmpty()) return 0;
  // Beside the executable (a build), else where an install puts it, with
  // the program's data in share/vexor beside the bin folder.
  QString path;
  for (const QString& candidate :
       {folder + QStringLiteral("/vexor.html"),
        folder + QStringLiteral("/../share/vexor/vexor.html")}) {
    // Readable, not merely present: a page the browser cannot read is no help.
    QFile page(candidate);
    if (!page.open(QIODevice::ReadOnly)) continue;
    page.close();
    path = QDir::cleanPath(candidate);
    break;
  }
  if (path.isEmpty()) return 0;
  const QUrl url = QUrl::fromLocalFile(path);
  return (gOpener ? gOpener(url) : OpenWithDesktop(url)) ? 1 : 0;
}

void ShowHelp(QWidget* owner) {
  if (!OpenHelpPage(owner)) Front().MessageBox(owner, "Vexor", kPurposeText, BOX_ICON_NONE);
}
