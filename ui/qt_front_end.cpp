#include "qt_front_end.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "box_owner.h"
#include "dialogs.h"
#include "main_window.h"
#include "platform/env.h"
#include "shown_text.h"
#include "tray.h"

namespace {

QMessageBox::Icon QtIcon(BoxIcon icon) {
  switch (icon) {
    case BOX_ICON_ERROR:
      return QMessageBox::Critical;
    case BOX_ICON_WARNING:
      return QMessageBox::Warning;
    case BOX_ICON_INFORMATION:
      return QMessageBox::Information;
    case BOX_ICON_NONE:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QByteArray PrintedBoxLine(const char* title, const char* text, BoxIcon icon) {
  return QByteArray::fromStdString(PrintedBox(title, text, icon));
}

// relay_ only stores this pointer here. It belongs to the constructing thread, which ListAddLine
// later takes as the UI thread.
QtFrontEnd::QtFrontEnd(bool printBoxes) : printBoxes_(printBoxes), relay_(this) {}

QtFrontEnd::~QtFrontEnd() = default;

bool QtFrontEnd::PrintBoxesRequested() {
  char value[8];
  return PlatGetEnv("VEXOR_BOXES", value, sizeof value) && std::strcmp(value, "print") == 0;
}

void QtFrontEnd::MessageBox(const char* title, const char* text, BoxIcon icon) {
  if (printBoxes_) {
    QByteArray line = PrintedBoxLine(title, text, icon);
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    return;
  }
  // A caller's name in the text is shown as the window's list shows it.
  QMessageBox box(QtIcon(icon), ShownText(title), ShownText(text), QMessageBox::Ok,
                  BoxOwnerScope::Current());
  // Box texts carry outside text (a caller's name, a file name): shown as it
  // is, never taken for markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void QtFrontEnd::Beep(BoxIcon icon) {
  if (printBoxes_) {
    std::fprintf(stderr, "beep: %s\n", BoxIconName(icon));
    std::fflush(stderr);
    return;
  }
  QApplication::beep();
}

void QtFrontEnd::ListAddLine(const char* text) {
  const char* line = text ? text : "";
  if (QThread::currentThread() == relay_.thread()) {
    // Lines handed over earlier by another thread go first.
    DrainPending();
    Append(QByteArray(line));
    return;
  }
  // The caller may hold a lock the UI thread waits for: keep a copy and
  // return at once. One wake-up serves every line pending until the drain.
  bool wake;
  {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    // Only the line that finds the list empty posts an event: three lines pushed before a drain
    // cause one wake-up. If a direct call drains them first, that event finds nothing and returns.
    wake = pending_.empty();
    pending_.emplace_back(line);
  }
  if (wake) QCoreApplication::postEvent(&relay_, new QEvent(QEvent::User));
}

void QtFrontEnd::DrainPending() {
  for (;;) {
    std::string line;
    {
      // The lock ends before Append runs, so a slow append holds up no other thread and a nested
      // ListAddLine cannot deadlock on this mutex.
      std::lock_guard<std::mutex> lock(pendingMutex_);
      if (pending_.empty()) return;
      line = std::move(pending_.front());
      pending_.pop_front();
    }
    Append(QByteArray::fromStdString(line));
  }
}

void QtFrontEnd::Append(const QByteArray& line) {
  // The QPointer turns null when the window is destroyed, so late lines are dropped.
  if (window_) window_->AppendLine(line);
}

int QtFrontEnd::ClipboardSetText(const char* text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return 0;
  clipboard->setText(QString::fromLatin1(text ? text : ""));
  return 1;
}

int QtFrontEnd::ManualDialog(const Session& session, ManualVariant variant, CallRecord* record) {
  return RunManualDialog(BoxOwnerScope::Current(), session, variant, record);
}

void QtFrontEnd::SetMainWindow(MainWindow* window) { window_ = window; }
