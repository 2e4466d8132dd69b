#include "help_viewer.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QPointer<QDialog> gViewer;

// The page's own title, else the program's box title.
void TitleFromPage(QDialog* viewer, const QTextBrowser* page) {
  const QString title = page->documentTitle();
  viewer->setWindowTitle(title.isEmpty() ? QStringLiteral("Vexor") : title);
}

QDialog* MakeViewer(QWidget* owner) {
  auto* viewer = new QDialog(owner);
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  viewer->setSizeGripEnabled(true);
  auto* page = new QTextBrowser(viewer);
  // Links to other sites need a browser; the desktop may still have one for
  // them even where it has none for local files.
  page->setOpenExternalLinks(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, viewer);
  QObject::connect(buttons, &QDialogButtonBox::rejected, viewer, &QDialog::reject);
  QObject::connect(page, &QTextBrowser::sourceChanged, viewer,
                   [viewer, page] { TitleFromPage(viewer, page); });
  auto* layout = new QVBoxLayout(viewer);
  layout->addWidget(page);
  layout->addWidget(buttons);
  viewer->resize(viewer->fontMetrics().averageCharWidth() * 90,
                 viewer->fontMetrics().height() * 36);
  return viewer;
}

}  // namespace

QDialog* ShowHelpViewer(QWidget* owner, const QString& path) {
  if (!gViewer) gViewer = MakeViewer(owner);
  auto* page = gViewer->findChild<QTextBrowser*>();
  page->setSource(QUrl::fromLocalFile(path));
  TitleFromPage(gViewer, page);
  gViewer->show();
  gViewer->raise();
  gViewer->activateWindow();
  return gViewer;
}
