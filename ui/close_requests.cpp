/*
 * Turns a caught close signal, or a direct CloseRequestNow, into an orderly close of the main
 * window. The notifier takes the signals on the event loop; CloseRequestNow records the request,
 * dismisses open modals and posts the close. Without an attached window only gPending remains, and
 * CloseRequestsAttach acts on it.
 */
#include "close_requests.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include "main_window.h"
#include "platform/close_signal.h"

namespace {

QSocketNotifier* gNotifier = nullptr;
QPointer<MainWindow> gWindow;
bool gPending = false;

void CloseWindowSoon() {
  QPointer<MainWindow> window = gWindow;
  if (!window) return;
  QTimer::singleShot(0, window.data(), [window] {
    if (window) window->CloseAsCloseBox();
  });
}

// Modal dialogs and boxes stacked on the main window each run a loop of
// their own; they must end before the window's loop can.
void DismissModals() {
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  for (int guard = 0; guard < 32; guard++) {
    QWidget* modal = QApplication::activeModalWidget();
    QDialog* dialog = qobject_cast<QDialog*>(modal);
    // The main window is itself a QDialog, so it is excluded here and closed through
    // CloseAsCloseBox instead.
    if (!dialog || dialog == gWindow.data() || !dialog->isVisible()) return;
    // The qualified call bypasses a subclass's own reject(), which could refuse; the virtual
    // done() still runs.
    dialog->QDialog::reject();
    if (dialog->isVisible()) dialog->hide();
  }
}

}  // namespace

bool CloseRequestsInstall() {
  if (gNotifier) return true;
  int fd = PlatCloseSignalsInstall();
  if (fd < 0) return false;
  gNotifier = new QSocketNotifier(fd, QSocketNotifier::Read);
  QObject::connect(gNotifier, &QSocketNotifier::activated, [] {
    if (PlatCloseSignalsTake() > 0) CloseRequestNow();
  });
  return true;
}

void CloseRequestsRemove() {
  delete gNotifier;
  gNotifier = nullptr;
  PlatCloseSignalsRemove();
  gWindow = nullptr;
  gPending = false;
}

void CloseRequestsAttach(MainWindow* window) {
  gWindow = window;
  if (window && gPending) CloseWindowSoon();
}

bool CloseRequestPending() { return gPending; }

void CloseRequestNow() {
  gPending = true;
  DismissModals();
  CloseWindowSoon();
}
